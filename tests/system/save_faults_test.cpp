// A save from setup on a failing machine: each variable write of the save refused in turn, and the
// power cut after each one. A refused write keeps the user in setup with the edit and tells them;
// after a cut the machine boots again and opens setup, with every setting stored whole, old or new.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/variables/variable_cache.h"
#include "gui/framework/event_context.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/widgets/leaves/text_item.h"
#include "platform/vendor/board_variables.h"
#include "tests/bench/front_end_host.h"

namespace {

// The boot timeout of the reference board's "Setup", a byte that every save here changes.
constexpr UINTN BOOT_TIMEOUT_OFFSET = 3;
constexpr UINT8 EDITED_TIMEOUT = 7;
constexpr UINT8 NOT_STORED = 0xFF;
constexpr uint32_t DIALOG_TEXT_ID = 0x1004;
constexpr VIRTUAL_TIME SAVE_TIMEOUT = 5 * TICKS_PER_SECOND;
constexpr const char16_t* SAVE_REFUSED = u"The settings could not be saved. Your changes are kept.";

std::optional<UINT8> StoredTimeout(CSimulatedFirmware& firmware)
{
    const auto setup = firmware.Variables().Data(u"Setup", BOARD_SETUP_GUID);
    if (!setup.has_value() || setup->size() <= BOOT_TIMEOUT_OFFSET) {
        return std::nullopt;
    }
    return (*setup)[BOOT_TIMEOUT_OFFSET];
}

UINT8 WorkingTimeout()
{
    UINT8 value = 0;
    EXPECT_EQ(ReadCacheValue(VARIABLE_SETUP, BOOT_TIMEOUT_OFFSET, sizeof(value), &value, 0), EFI_SUCCESS);
    return value;
}

std::u16string DialogText()
{
    GUI_NODE* node = FindNodeById(gConfirmDialogPage, DIALOG_TEXT_ID);
    return node != nullptr && node->Widget != nullptr ? static_cast<CTextItem*>(node->Widget)->GetText() : u"";
}

// Enters setup, edits the boot timeout as the row would, and saves with F10 and the review's Ok.
// Whether setup ended.
bool EditAndSave(bench::CFrontEndHost& host, const std::function<void()>& arm)
{
    if (!host.Enter()) {
        return false;
    }
    EXPECT_EQ(WriteCacheValue(VARIABLE_SETUP, BOOT_TIMEOUT_OFFSET, sizeof(EDITED_TIMEOUT), &EDITED_TIMEOUT),
              EFI_SUCCESS);
    host.Press(SCAN_F10);
    arm();
    host.Press(CharKey(u'\r'));
    return host.Scenario().RunUntil([&] { return host.Scenario().Finished(); }, SAVE_TIMEOUT);
}

// Runs `body` in a process of its own (the driver keeps global state for its life, as on a machine
// that is switched off); its exit status, 0 when it passed.
int RunAlone(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The variable writes that one save makes on this board (fewer than an exit status can carry).
size_t WritesOfASave()
{
    return size_t(RunAlone([] {
        bench::CFrontEndHost host;
        size_t before = 0;
        if (!host.Start() ||
            !EditAndSave(host, [&] { before = host.Firmware().Faults().Count(FAULT_KIND::VariableWrite); })) {
            return 0;
        }
        return int(host.Firmware().Faults().Count(FAULT_KIND::VariableWrite) - before);
    }));
}

// The store as a file: the variables a cut leaves behind, for the next boot.
void WriteStore(const CVariableStore& store, std::FILE* file)
{
    const auto put = [file](const void* data, size_t size) { (void)std::fwrite(data, 1, size, file); };
    const size_t count = store.All().size();
    put(&count, sizeof(count));
    for (const SIM_VARIABLE& variable : store.All()) {
        const size_t nameSize = variable.name.size();
        const size_t dataSize = variable.data.size();
        put(&nameSize, sizeof(nameSize));
        put(variable.name.data(), nameSize * sizeof(char16_t));
        put(&variable.vendor, sizeof(variable.vendor));
        put(&variable.attributes, sizeof(variable.attributes));
        put(&dataSize, sizeof(dataSize));
        put(variable.data.data(), dataSize);
    }
    put(store.cmos.data(), store.cmos.size());
}

std::shared_ptr<CVariableStore> ReadStore(std::FILE* file)
{
    const auto get = [file](void* data, size_t size) { return std::fread(data, 1, size, file) == size; };
    auto store = std::make_shared<CVariableStore>();
    size_t count = 0;
    if (!get(&count, sizeof(count))) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        SIM_VARIABLE variable;
        size_t nameSize = 0;
        size_t dataSize = 0;
        if (!get(&nameSize, sizeof(nameSize))) {
            return nullptr;
        }
        variable.name.resize(nameSize);
        if (!get(variable.name.data(), nameSize * sizeof(char16_t)) ||
            !get(&variable.vendor, sizeof(variable.vendor)) ||
            !get(&variable.attributes, sizeof(variable.attributes)) || !get(&dataSize, sizeof(dataSize))) {
            return nullptr;
        }
        variable.data.resize(dataSize);
        if (!get(variable.data.data(), dataSize)) {
            return nullptr;
        }
        store->Put(variable.name, variable.vendor, variable.attributes, std::move(variable.data));
    }
    return get(store->cmos.data(), store->cmos.size()) ? store : nullptr;
}

} // namespace

TEST(SaveFaults, EachRefusedWriteOfASaveKeepsTheEditAndSaysSo)
{
    const size_t writes = WritesOfASave();
    ASSERT_GT(writes, 0U);
    for (size_t nth = 1; nth <= writes; ++nth) {
        SCOPED_TRACE("write " + std::to_string(nth) + " of " + std::to_string(writes) + " refused");
        EXPECT_EQ(RunAlone([nth] {
                      bench::CFrontEndHost host;
                      if (!host.Start()) {
                          return 1;
                      }
                      const std::optional<UINT8> before = StoredTimeout(host.Firmware());
                      CFaultInjector& faults = host.Firmware().Faults();
                      const bool ended = EditAndSave(host, [&] { faults.FailNth(FAULT_KIND::VariableWrite, nth); });
                      if (faults.Injected(FAULT_KIND::VariableWrite) != 1) {
                          return 2;
                      }
                      const std::optional<UINT8> after = StoredTimeout(host.Firmware());
                      if (ended) {
                          // A write that the save may go without: the settings themselves are stored.
                          return after == EDITED_TIMEOUT ? 0 : 3;
                      }
                      // Still in setup: told so, with the edit, and the store holds the old or the new value.
                      if (DialogText() != SAVE_REFUSED) {
                          return 4;
                      }
                      if (WorkingTimeout() != EDITED_TIMEOUT) {
                          return 5;
                      }
                      if (after != before && after != EDITED_TIMEOUT) {
                          return 6;
                      }
                      // Once storage takes writes again, the same save goes through.
                      host.Press(CharKey(u'\r'));
                      faults.ClearAll();
                      host.Press(SCAN_F10);
                      host.Press(CharKey(u'\r'));
                      const bool saved =
                          host.Scenario().RunUntil([&] { return host.Scenario().Finished(); }, SAVE_TIMEOUT);
                      return saved && StoredTimeout(host.Firmware()) == EDITED_TIMEOUT ? 0 : 7;
                  }),
                  0);
    }
}

TEST(SaveFaults, APowerCutAfterAnyWriteOfASaveStillBootsIntoSetup)
{
    const size_t writes = WritesOfASave();
    ASSERT_GT(writes, 0U);
    for (size_t kept = 0; kept < writes; ++kept) {
        SCOPED_TRACE("power cut after write " + std::to_string(kept) + " of " + std::to_string(writes));
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
        ASSERT_NE(file, nullptr);
        // The first boot: the save's writes up to the cut go through, the next one never happens.
        ASSERT_EQ(RunAlone([&] {
                      bench::CFrontEndHost host;
                      if (!host.Start()) {
                          return 1;
                      }
                      // 0xFF: no "Setup" stored yet (the board's defaults show).
                      const UINT8 before = StoredTimeout(host.Firmware()).value_or(NOT_STORED);
                      size_t seen = 0;
                      (void)EditAndSave(host, [&] {
                          host.Firmware().Faults().FailWhen(FAULT_KIND::VariableWrite, [&](const FAULT_SITE&) {
                              if (seen++ == kept) {
                                  throw SIM_RESET{};
                              }
                              return false;
                          });
                      });
                      if (!host.Scenario().ResetRequested().has_value()) {
                          return 2;
                      }
                      (void)std::fwrite(&before, 1, sizeof(before), file.get());
                      WriteStore(host.Firmware().Variables(), file.get());
                      return 0;
                  }),
                  0);
        std::rewind(file.get());
        UINT8 before = 0;
        ASSERT_EQ(std::fread(&before, 1, sizeof(before), file.get()), sizeof(before));
        std::shared_ptr<CVariableStore> store = ReadStore(file.get());
        ASSERT_NE(store, nullptr);
        // The next boot opens setup, with the timeout stored whole: the old value or the new one.
        EXPECT_EQ(RunAlone([store, before] {
                      bench::CFrontEndHost host(store);
                      if (!host.Start() || !host.Enter()) {
                          return 1;
                      }
                      const UINT8 stored = StoredTimeout(host.Firmware()).value_or(NOT_STORED);
                      if (stored != before && stored != EDITED_TIMEOUT) {
                          return 2;
                      }
                      if (stored != NOT_STORED && WorkingTimeout() != stored) {
                          return 3;
                      }
                      return host.Leave() ? 0 : 4;
                  }),
                  0);
    }
}
