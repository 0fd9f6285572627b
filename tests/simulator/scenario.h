// The scenario layer: a test that reads like a user at the keyboard.
//
//   CScenario s(fw);
//   s.Start([] { (void)RunSetup(); });
//   s.Press(SCAN_F10);
//   s.ExpectText(u"Save & reset");
//
// The driver runs on a thread of its own, but never at the same time as the test: it runs
// until it has nothing to do (an empty poll of an input, or a wait that nothing satisfies),
// then the test runs until it hands control back with Press, Click, RunUntil and the like.
#pragma once

#include "tests/simulator/simulated_firmware.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

// Virtual time an ExpectText waits for the text to appear.
inline constexpr VIRTUAL_TIME SCENARIO_TEXT_TIMEOUT = 5 * TICKS_PER_SECOND;

using SIM_TEXT_SOURCE = std::function<std::vector<std::u16string>()>;

class CScenario {
public:
    explicit CScenario(CSimulatedFirmware& fw);
    ~CScenario();
    CScenario(const CScenario&) = delete;
    CScenario& operator=(const CScenario&) = delete;

    // Runs `driver` until it first goes idle or ends.
    void Start(std::function<void()> driver);
    [[nodiscard]] bool Finished() const { return m_finished; }
    // The reset that ended the driver, if one did.
    [[nodiscard]] const std::optional<SIM_RESET>& ResetRequested() const { return m_reset; }

    void Press(UINT16 scanCode, UINT32 shift = 0);
    void Press(CHAR16 character, UINT32 shift = 0);
    void Press(const SIM_KEY& key);
    void Type(std::u16string_view text);
    void Click(INT32 x, INT32 y, bool right = false);

    // Lets the driver run until it is idle again.
    void Settle();
    // Runs until the predicate holds, or the virtual timeout passes; whether it held.
    bool RunUntil(const std::function<bool()>& predicate, VIRTUAL_TIME timeout);
    void RunFor(VIRTUAL_TIME duration);

    // Text on the screen: the console grid and every source added (a graphical front end's).
    void AddTextSource(SIM_TEXT_SOURCE source) { m_sources.push_back(std::move(source)); }
    [[nodiscard]] bool ShowsText(std::u16string_view text) const;
    [[nodiscard]] std::string ScreenDump() const;
    // Waits up to the timeout for the text, and fails the test at the caller's line without it.
    void ExpectText(std::u16string_view text, VIRTUAL_TIME timeout = SCENARIO_TEXT_TIMEOUT,
                    std::source_location where = std::source_location::current());
    void ExpectNoText(std::u16string_view text, std::source_location where = std::source_location::current());

private:
    enum class TURN {
        Test,
        Driver,
    };
    struct CANCELLED {};

    bool YieldToTest(SIM_IDLE_KIND kind);
    void Resume();
    void Stop();

    CSimulatedFirmware& m_fw;
    std::thread m_driver;
    std::thread::id m_driverId;
    std::mutex m_lock;
    std::condition_variable m_turnChanged;
    TURN m_turn = TURN::Test;
    std::atomic<bool> m_finished = false;
    std::atomic<bool> m_cancel = false;
    SIM_IDLE_KIND m_lastIdle = SIM_IDLE_KIND::EmptyPoll;
    std::optional<SIM_RESET> m_reset;
    std::exception_ptr m_failure;
    std::vector<SIM_TEXT_SOURCE> m_sources;
};
