// Global variables that the stock firmware write-protects but the board must own:
// "PlatformLangCodes", "OsIndicationsSupported" and "BootOptionSupport". Until boot services
// end, the board answers for them in the runtime services table: reads, writes and the name
// walk see the board's values, kept in memory as the volatile variables they are. At the end
// of boot services the firmware's own members are put back.
//
// "Timeout" and "PlatformLang" are taken over the same way for another reason: the stock firmware rewrites it at
// every start, before the board's driver runs. The board keeps the POST timeout under a name
// of its own (BOARD_TIMEOUT_VARIABLE, in the board's namespace), and reads and writes of
// "Timeout" go there, so the value that setup saved is the one the next POST waits for.
#pragma once

#include "uefi.h"

// The languages of the engine's strings, in the order of its string packages.
inline constexpr char BOARD_PLATFORM_LANG_CODES[] = "en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR";
inline constexpr UINT64 BOARD_OS_INDICATIONS_SUPPORTED = 0x1; // boot to the firmware user interface
// Application boot options and up to three keys in a Key#### option; the engine adds the key
// bit once it has loaded the hot keys.
inline constexpr UINT32 BOARD_BOOT_OPTION_SUPPORT = 0x2 | (3 << 8);

inline constexpr const CHAR16* BOARD_TIMEOUT_VARIABLE = u"PostTimeout";
// "PlatformLang" likewise: at every start the stock firmware puts back its default unless the value
// is one of its own few languages. The board keeps the language that setup chose under this name,
// writes it through to the firmware's name as well, and answers with the firmware's value while it
// has none of its own.
inline constexpr const CHAR16* BOARD_LANGUAGE_VARIABLE = u"BoardPlatformLang";

// Takes over GetVariable, GetNextVariableName and SetVariable for the presented names.
// Success at once when it has already done so.
[[nodiscard]] EFI_STATUS PresentBoardVariables();
