// The OC profile: the setup settings saved to and loaded from "*.CMO" files on a USB stick, and a
// readable list of every setting exported as "<name>_setting.txt". The board's profile launcher
// hands over a callback that turns the settings into profile contents and back; this module only
// moves those contents between the callback and the files, and checks what the user and the stick
// give it: names carry no folder, paths stay inside their buffer, and a file that is replaced is
// only replaced once its successor is whole on the stick.
#pragma once

#include <string>
#include <vector>

#include "uefi.h"
#include "vendor/setup_extension.h"

// The longest folder path, and the longest name the user may type.
constexpr size_t OC_PROFILE_PATH_MAX = 349;
constexpr size_t OC_PROFILE_NAME_MAX = 20;

struct OC_PROFILE_STATE {
    std::u16string Path;                    // the folder shown, "fs2:\PROFILES\"
    OC_PROFILE_CALLBACK Callback = nullptr; // the launcher's
    std::vector<std::u16string> FileRows;   // the file list's lines
    std::vector<std::u16string> FileNames;  // the entry behind each line
    std::vector<bool> FileIsFolder;
};
extern OC_PROFILE_STATE gOcProfile;

// What a load, a save or an export ended with; each has its message.
enum class OC_PROFILE_RESULT {
    LOADED,
    SAVED,
    DECLINED,       // No at the load question
    READ_FAILED,    // the file could not be opened or read
    DAMAGED,        // the callback: -1
    OTHER_PLATFORM, // -2
    OTHER_CPU,      // -3
    LOAD_FAILED,    // any other refusal
    NOT_WRITABLE,   // the file cannot be created
    SAVE_FAILED,    // nothing to save, or the write did not reach the stick whole
    BAD_NAME,       // empty, too long, or naming a folder
};

// Starts on the root of the first USB volume; false without one.
bool StartOcProfile(OC_PROFILE_CALLBACK callback);
void EndOcProfile();

// The folder's lines: folders (with ".."), then "*.CMO" files, in the listing's order.
void FillOcProfileFileList();
// The chosen line of the file list: ".." goes up (never above the volume's root), a folder is
// entered when its path fits, a file is loaded after the question (ask answers it).
OC_PROFILE_RESULT ChooseOcProfileLine(size_t line, bool (*ask)());
// The chosen USB volume becomes the folder.
void ChooseOcProfileDrive(size_t usbVolume);

// F2: the callback's profile as "<name>.CMO" in the folder.
OC_PROFILE_RESULT SaveOcProfileAs(const std::u16string& name);
// Ctrl+F2: the settings text as "<name>_setting.txt" in the folder.
OC_PROFILE_RESULT ExportSettingsAs(const std::u16string& name);
// The message box of a result (none for DECLINED).
void TellOcProfileResult(OC_PROFILE_RESULT result, const std::u16string& path);

// A typed name is a plain file name: 1 to OC_PROFILE_NAME_MAX characters, no '\', '/' or ':'.
bool IsValidProfileName(const std::u16string& name);
// Writes bytes as the whole file at path: into a new file first, which then takes the old one's
// place; an old file stays as it was when anything fails. EFI_SUCCESS only when every byte is on
// the stick.
[[nodiscard]] EFI_STATUS ReplaceUsbFileWhole(const std::u16string& path, const std::vector<UINT8>& bytes);
// The settings text: UTF-16 with its byte-order mark, the stamp line and one "prompt [value]" line
// per exported question, each ended by CR LF; empty when no question is exported.
std::vector<UINT8> BuildSettingsText();
