#include "tests/simulator/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Pointer reports are read one per driver loop; a click is a few of them.
constexpr int CLICK_RESUMES = 8;

} // namespace

CScenario::CScenario(CSimulatedFirmware& fw) : m_fw(fw)
{
    m_fw.SetIdleHook([this](SIM_IDLE_KIND kind) { return YieldToTest(kind); });
}

CScenario::~CScenario()
{
    Stop();
    m_fw.SetIdleHook(nullptr);
}

void CScenario::Start(std::function<void()> driver)
{
    m_driver = std::thread([this, driver = std::move(driver)] {
        {
            std::unique_lock lock(m_lock);
            m_turnChanged.wait(lock, [this] { return m_turn == TURN::Driver; });
        }
        try {
            driver();
        } catch (const SIM_RESET& reset) {
            m_reset = reset;
        } catch (const CANCELLED&) {
        } catch (...) {
            m_failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
            m_turn = TURN::Test;
        }
        m_turnChanged.notify_all();
    });
    m_driverId = m_driver.get_id();
    Resume();
}

bool CScenario::YieldToTest(SIM_IDLE_KIND kind)
{
    // Not from the test's own calls, and not while the driver unwinds at the end.
    if (std::this_thread::get_id() != m_driverId || m_cancel) {
        return false;
    }
    m_lastIdle = kind;
    std::unique_lock lock(m_lock);
    m_turn = TURN::Test;
    m_turnChanged.notify_all();
    m_turnChanged.wait(lock, [this] { return m_turn == TURN::Driver; });
    if (m_cancel) {
        throw CANCELLED{};
    }
    return true;
}

void CScenario::Resume()
{
    if (m_finished || !m_driver.joinable()) {
        return;
    }
    {
        std::unique_lock lock(m_lock);
        m_turn = TURN::Driver;
        m_turnChanged.notify_all();
        m_turnChanged.wait(lock, [this] { return m_turn == TURN::Test; });
    }
    if (m_failure) {
        std::exception_ptr failure = std::exchange(m_failure, nullptr);
        std::rethrow_exception(failure);
    }
}

void CScenario::Stop()
{
    if (!m_driver.joinable()) {
        return;
    }
    if (!m_finished) {
        m_cancel = true;
        {
            std::lock_guard lock(m_lock);
            m_turn = TURN::Driver;
        }
        m_turnChanged.notify_all();
    }
    m_driver.join();
}

void CScenario::Press(UINT16 scanCode, UINT32 shift)
{
    Press(ScanKey(scanCode, shift));
}

void CScenario::Press(CHAR16 character, UINT32 shift)
{
    Press(CharKey(character, shift));
}

void CScenario::Press(const SIM_KEY& key)
{
    m_fw.Console().Press(key);
    Settle();
}

void CScenario::Type(std::u16string_view text)
{
    for (char16_t c : text) {
        const bool upper = c >= u'A' && c <= u'Z';
        Press(CharKey(c, upper ? EFI_LEFT_SHIFT_PRESSED : 0));
    }
}

void CScenario::Click(INT32 x, INT32 y, bool right)
{
    m_fw.Pointer().Click(x, y, right);
    for (int i = 0; i < CLICK_RESUMES && m_fw.Pointer().PendingReports() != 0 && !m_finished; ++i) {
        Settle();
    }
}

void CScenario::Settle()
{
    Resume();
}

bool CScenario::RunUntil(const std::function<bool()>& predicate, VIRTUAL_TIME timeout)
{
    const VIRTUAL_TIME deadline = m_fw.Now() + timeout;
    for (;;) {
        if (predicate()) {
            return true;
        }
        if (m_finished || !m_driver.joinable() || m_fw.Now() >= deadline) {
            return predicate();
        }
        if (m_lastIdle == SIM_IDLE_KIND::Blocked) {
            // Nothing happens before the next timer: jump there.
            const VIRTUAL_TIME next = std::min(m_fw.Events().NextDeadline().value_or(deadline), deadline);
            m_fw.Advance(next > m_fw.Now() ? next - m_fw.Now() : 0);
        }
        Resume();
    }
}

void CScenario::RunFor(VIRTUAL_TIME duration)
{
    (void)RunUntil([] { return false; }, duration);
}

bool CScenario::ShowsText(std::u16string_view text) const
{
    if (m_fw.Console().Contains(text)) {
        return true;
    }
    for (const SIM_TEXT_SOURCE& source : m_sources) {
        const std::vector<std::u16string> lines = source();
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::u16string& line) { return line.find(text) != std::u16string::npos; })) {
            return true;
        }
    }
    return false;
}

std::string CScenario::ScreenDump() const
{
    std::string dump = m_fw.Console().Dump();
    for (const SIM_TEXT_SOURCE& source : m_sources) {
        dump += "-- screen text --\n";
        for (const std::u16string& line : source()) {
            dump += SimUtf8(line) + "\n";
        }
    }
    return dump;
}

void CScenario::ExpectText(std::u16string_view text, VIRTUAL_TIME timeout, std::source_location where)
{
    if (!RunUntil([&] { return ShowsText(text); }, timeout)) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the screen does not show \"" << SimUtf8(text) << "\":\n"
            << ScreenDump();
    }
}

void CScenario::ExpectNoText(std::u16string_view text, std::source_location where)
{
    if (ShowsText(text)) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the screen shows \"" << SimUtf8(text) << "\":\n"
            << ScreenDump();
    }
}
