// A seeded random user over the whole graphical front end, under the sanitizers: keys, clicks,
// drags and the wheel anywhere on the screen, idle spells for the timers, a third-party driver's
// forms coming and going while setup is shown, and the language changed between visits. Whatever
// ends a visit (a save, a quit, a reset) is followed by the next entry. The run must never crash,
// and the visits after it must give back all the pool they take.
//
// VEXA_SOAK_EVENTS sets the number of events (a short run by default), VEXA_SOAK_SEED the seed, and
// VEXA_SOAK_TRACE=1 prints each event as it goes, to find the one that a crash follows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "gui/framework/event_context.h"
#include "reference/nvram/presented_variables.h"
#include "reference/sample_driver/sample_driver.h"
#include "tests/bench/front_end_host.h"

namespace {

constexpr size_t DEFAULT_EVENTS = 2000;
constexpr unsigned DEFAULT_SEED = 1;
constexpr VIRTUAL_TIME LONGEST_IDLE = 3 * TICKS_PER_SECOND;
constexpr int DRAG_STEPS = 4;
constexpr UINT32 ENTRY_TIMEOUT_SECONDS = 10;
// A quick user: a key or a pointer report each few frames.
constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 50;
constexpr VIRTUAL_TIME POINTER_GAP = TICKS_PER_SECOND / 100;

constexpr EFI_GUID GLOBAL_VARIABLE = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr UINT32 LANGUAGE_ATTRIBUTES =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr std::array<const char*, 9> LANGUAGES = {"en-US", "fr-FR", "zh-cht", "chs",  "ja-JP",
                                                  "de-DE", "es-ES", "ru-RU",  "ko-KR"};

// Every key a user reaches for: navigation, editing, the function keys and some text.
const SIM_KEY KEYS[] = {
    ScanKey(SCAN_UP),
    ScanKey(SCAN_DOWN),
    ScanKey(SCAN_LEFT),
    ScanKey(SCAN_RIGHT),
    ScanKey(SCAN_UP),
    ScanKey(SCAN_DOWN),
    ScanKey(SCAN_LEFT),
    ScanKey(SCAN_RIGHT),
    ScanKey(SCAN_PAGE_UP),
    ScanKey(SCAN_PAGE_DOWN),
    ScanKey(SCAN_HOME),
    ScanKey(SCAN_END),
    ScanKey(SCAN_ESC),
    ScanKey(SCAN_ESC),
    CharKey(u'\r'),
    CharKey(u'\r'),
    CharKey(u'\r'),
    CharKey(u'\t'),
    CharKey(u'\t', EFI_LEFT_SHIFT_PRESSED),
    CharKey(u'\b'),
    CharKey(u'+'),
    CharKey(u'-'),
    CharKey(u' '),
    CharKey(u'a'),
    CharKey(u'Z', EFI_LEFT_SHIFT_PRESSED),
    CharKey(u'k'),
    CharKey(u'm'),
    CharKey(u'0'),
    CharKey(u'7'),
    CharKey(u'9'),
    ScanKey(SCAN_F1),
    ScanKey(SCAN_F2),
    ScanKey(SCAN_F3),
    ScanKey(SCAN_F4),
    ScanKey(SCAN_F5),
    ScanKey(SCAN_F6),
    ScanKey(SCAN_F7),
    ScanKey(SCAN_F8),
    ScanKey(SCAN_F9),
    ScanKey(SCAN_F10),
    ScanKey(SCAN_F11),
    ScanKey(SCAN_F12),
    ScanKey(SCAN_INSERT),
    ScanKey(SCAN_DELETE),
};

size_t SettingOr(const char* name, size_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != 0 ? std::strtoull(text, nullptr, 10) : fallback;
}

enum class EVENT {
    Key,
    Click,
    RightClick,
    Drag,
    Wheel,
    Idle,
    Forms
};

// Weights out of 100: mostly keys, as a user at a setup screen uses them.
EVENT PickEvent(unsigned roll)
{
    struct SHARE {
        EVENT Event;
        unsigned UpTo;
    };
    static constexpr SHARE SHARES[] = {{EVENT::Key, 60},   {EVENT::Click, 74}, {EVENT::RightClick, 78},
                                       {EVENT::Drag, 86},  {EVENT::Wheel, 93}, {EVENT::Idle, 98},
                                       {EVENT::Forms, 100}};
    for (const SHARE& share : SHARES) {
        if (roll < share.UpTo) {
            return share.Event;
        }
    }
    return EVENT::Key;
}

class CRandomUser {
public:
    CRandomUser(bench::CFrontEndHost& host, unsigned seed) : m_host(host), m_random(seed)
    {
        const std::string codes = BOARD_PLATFORM_LANG_CODES;
        m_host.Firmware().Variables().Put(u"PlatformLangCodes", GLOBAL_VARIABLE,
                                          EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                          std::vector<uint8_t>(codes.begin(), codes.end() + 1));
    }

    // One event; a visit that it ended is followed by the next entry.
    void Step(size_t index)
    {
        const EVENT event = PickEvent(Below(100));
        Trace(index, event);
        switch (event) {
        case EVENT::Key:
            m_host.Press(KEYS[Below(std::size(KEYS))], KEY_GAP);
            break;
        case EVENT::Click:
        case EVENT::RightClick: {
            const UINT32 button = event == EVENT::Click ? POINTER_CODE_PRIMARY_HELD : POINTER_CODE_SECONDARY_HELD;
            const INT32 x = X();
            const INT32 y = Y();
            Point(x, y);
            Point(x, y, button);
            Point(x, y);
            break;
        }
        case EVENT::Drag:
            Drag();
            break;
        case EVENT::Wheel: {
            const INT32 x = X();
            const INT32 y = Y();
            Point(x, y, Below(2) == 0 ? POINTER_CODE_WHEEL_UP : POINTER_CODE_WHEEL_DOWN);
            Point(x, y);
            break;
        }
        case EVENT::Idle:
            m_host.Scenario().RunFor(1 + Below(LONGEST_IDLE));
            break;
        case EVENT::Forms:
            ToggleSampleForms();
            break;
        }
        if (m_host.Scenario().Finished()) {
            NextVisit();
        }
    }

    // Leaves setup and takes the sample driver's forms away, so that what the run holds can be measured.
    void Finish()
    {
        // As a user leaves: Esc closes what is open (a modal box ends only by its own answer), and
        // the quit question's Ok ends the visit.
        if (!m_host.Scenario().Finished() && !m_host.Leave()) {
            GetEventContext().Quit = true;
            ASSERT_TRUE(m_host.Scenario().RunUntil([this] { return m_host.Scenario().Finished(); },
                                                   ENTRY_TIMEOUT_SECONDS * TICKS_PER_SECOND));
        }
        if (m_sampleShown) {
            StopSampleDriver();
            m_sampleShown = false;
        }
    }

    [[nodiscard]] size_t Visits() const { return m_visits; }
    [[nodiscard]] size_t Resets() const { return m_resets; }

private:
    UINT64 Below(UINT64 bound) { return std::uniform_int_distribution<UINT64>(0, bound - 1)(m_random); }
    void Point(INT32 x, INT32 y, UINT32 code = POINTER_CODE_NONE) { m_host.Point(x, y, code, POINTER_GAP); }
    INT32 X() { return static_cast<INT32>(Below(bench::SCREEN_WIDTH)); }
    INT32 Y() { return static_cast<INT32>(Below(bench::SCREEN_HEIGHT)); }

    void Drag()
    {
        INT32 x = X();
        INT32 y = Y();
        const INT32 toX = X();
        const INT32 toY = Y();
        Point(x, y);
        Point(x, y, POINTER_CODE_PRIMARY_HELD);
        for (int step = 1; step <= DRAG_STEPS; ++step) {
            Point(x + (toX - x) * step / DRAG_STEPS, y + (toY - y) * step / DRAG_STEPS, POINTER_CODE_PRIMARY_HELD);
        }
        Point(toX, toY);
    }

    // Another driver publishes its forms while setup runs, or takes them away again.
    void ToggleSampleForms()
    {
        if (m_sampleShown) {
            StopSampleDriver();
            m_sampleShown = false;
            return;
        }
        EFI_HII_HANDLE handle = nullptr;
        m_sampleShown = !EFI_ERROR(StartSampleDriver(&handle));
    }

    // The next entry, in a language picked now as another boot could have set it.
    void NextVisit()
    {
        ++m_visits;
        if (m_host.Scenario().ResetRequested().has_value()) {
            ++m_resets;
        }
        if (Below(3) == 0) {
            const std::string language = LANGUAGES[Below(LANGUAGES.size())];
            ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"PlatformLang"), &GLOBAL_VARIABLE, LANGUAGE_ATTRIBUTES,
                                       language.size() + 1, const_cast<char*>(language.c_str())),
                      EFI_SUCCESS);
        }
        ASSERT_TRUE(m_host.Enter()) << "visit " << m_visits + 1;
    }

    void Trace(size_t index, EVENT event) const
    {
        static const bool tracing = SettingOr("VEXA_SOAK_TRACE", 0) != 0;
        if (tracing) {
            std::fprintf(stderr, "event %zu kind %d visit %zu\n", index, static_cast<int>(event), m_visits);
        }
    }

    bench::CFrontEndHost& m_host;
    std::mt19937_64 m_random;
    bool m_sampleShown = false;
    size_t m_visits = 0;
    size_t m_resets = 0;
};

} // namespace

TEST(RandomUser, NeverBreaksSetupAndGivesBackWhatItTook)
{
    const size_t events = SettingOr("VEXA_SOAK_EVENTS", DEFAULT_EVENTS);
    const unsigned seed = static_cast<unsigned>(SettingOr("VEXA_SOAK_SEED", DEFAULT_SEED));
    SCOPED_TRACE("VEXA_SOAK_SEED=" + std::to_string(seed));
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    CRandomUser user(host, seed);
    for (size_t index = 0; index < events && !::testing::Test::HasFatalFailure(); ++index) {
        user.Step(index);
    }
    user.Finish();
    std::printf("%zu events, %zu visits ended, %zu by a reset\n", events, user.Visits(), user.Resets());
    // The run's last visit ended in any state, and the first visit after it may free what that one
    // left or fill what it had not reached; the one after that holds exactly as much again.
    const CMemoryService& pool = host.Firmware().Memory();
    ASSERT_TRUE(host.Enter());
    ASSERT_TRUE(host.Leave());
    const size_t afterVisit = pool.LiveBytes();
    ASSERT_TRUE(host.Enter());
    ASSERT_TRUE(host.Leave());
    EXPECT_EQ(pool.LiveBytes(), afterVisit);
}
