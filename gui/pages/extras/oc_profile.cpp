#include "gui/pages/extras/oc_profile.h"

#include <algorithm>
#include <cstring>

#include "efi_globals.h"
#include "engine/forms/conditions.h"
#include "engine/forms/form_tables.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/opcode_access.h"
#include "engine/library/format.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/extras/extras_message_box.h"
#include "gui/pages/flash/usb_files.h"
#include "pool_buffer.h"
#include "resources/string_ids.h"
#include "textui/boxes/message_box.h"
#include "textui/question_offset.h"
#include "textui/screen/text_measure.h"

OC_PROFILE_STATE gOcProfile;

namespace {

constexpr INTN PROFILE_LOAD = 0;
constexpr INTN PROFILE_SAVE = 1;
constexpr INTN PROFILE_DAMAGED = -1;
constexpr INTN PROFILE_OTHER_PLATFORM = -2;
constexpr INTN PROFILE_OTHER_CPU = -3;
// A profile holds the settings of a few variables; anything far larger is not one.
constexpr UINTN MAX_PROFILE_FILE = 1024 * 1024;
constexpr size_t SETTING_LINE_CHARACTERS = 100;
constexpr CHAR16 BYTE_ORDER_MARK = 0xFEFF;
constexpr const char16_t* TEMPORARY_SUFFIX = u".NEW";

// The board's setup formsets, whose questions the export lists, and the forms it leaves out.
constexpr EFI_GUID EXPORTED_FORMSETS[] = {
    {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}},
    {0xB04535E3, 0x3004, 0x4946, {0x9E, 0xB7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53}},
};
constexpr UINT16 UNEXPORTED_FORMS[] = {10083, 10005, 10082, 10039, 10025, 10022, 10023,
                                       10024, 10260, 10276, 10027, 10028, 10502};
constexpr size_t NUMERIC_FLAGS_OFFSET = offsetof(IFR_NUMERIC_OP, Flags);
constexpr size_t MAX_VALUE_BYTES = 8;

std::u16string Decimal(UINT64 value, size_t width = 0, CHAR16 fill = u'0')
{
    std::u16string text;
    do {
        text.insert(text.begin(), CHAR16(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (text.size() < width) {
        text.insert(text.begin(), fill);
    }
    return text;
}

void Tell(const std::u16string& title, const std::u16string& text)
{
    (void)ShowExtrasMessageBox(title, text, MESSAGE_BOX_OK);
}

std::u16string FileRow(const FILE_LIST_ENTRY& entry)
{
    const EFI_TIME& t = entry.Modified;
    std::u16string row = Decimal(t.Month, 2) + u"/" + Decimal(t.Day, 2) + u"/" + Decimal(t.Year) + u" " +
                         Decimal(t.Hour, 2) + u":" + Decimal(t.Minute, 2);
    if (entry.Directory) {
        row += u"          <DIR>        ";
    } else {
        row += u"     " + Decimal(UINT32(entry.Size), 10, u' ') + u"        ";
    }
    return row + entry.Name;
}

// The root of a path: its volume name and the backslash after it.
size_t RootLength(const std::u16string& path)
{
    const size_t colon = path.find(u':');
    return colon == std::u16string::npos ? 0 : colon + 2;
}

void LeaveFolder()
{
    std::u16string& path = gOcProfile.Path;
    const size_t root = RootLength(path);
    if (path.size() <= root) {
        return; // ".." at the root stays there
    }
    const size_t last = path.rfind(u'\\', path.size() - 2);
    if (last != std::u16string::npos && last + 1 >= root) {
        path.resize(last + 1);
    }
}

OC_PROFILE_RESULT LoadFile(const std::u16string& name)
{
    const std::u16string path = gOcProfile.Path + name;
    USB_FILE file = OpenUsbFile(gUsbVolumes, path.c_str(), USB_OPEN_READ);
    if (file == nullptr) {
        return OC_PROFILE_RESULT::READ_FAILED;
    }
    USB_FILE_BYTES bytes;
    const UINTN read = ReadWholeUsbFile(file.get(), bytes, MAX_PROFILE_FILE);
    file.reset();
    if (read == 0 || gOcProfile.Callback == nullptr) {
        return OC_PROFILE_RESULT::READ_FAILED;
    }
    UINTN size = read;
    void* data = bytes.Bytes.get();
    switch (gOcProfile.Callback(PROFILE_LOAD, &size, &data)) {
    case 0:
        return OC_PROFILE_RESULT::LOADED;
    case PROFILE_DAMAGED:
        return OC_PROFILE_RESULT::DAMAGED;
    case PROFILE_OTHER_PLATFORM:
        return OC_PROFILE_RESULT::OTHER_PLATFORM;
    case PROFILE_OTHER_CPU:
        return OC_PROFILE_RESULT::OTHER_CPU;
    default:
        return OC_PROFILE_RESULT::LOAD_FAILED;
    }
}

// The leaf name of a path.
std::u16string LeafOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

EFI_STATUS RenameOpenFile(EFI_FILE_PROTOCOL* file, const std::u16string& leaf)
{
    UINTN size = 0;
    EFI_STATUS status = file->GetInfo(file, &EFI_FILE_INFO_GUID, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL || size < sizeof(EFI_FILE_INFO)) {
        return EFI_ERROR(status) ? status : EFI_DEVICE_ERROR;
    }
    std::vector<UINT8> old(size);
    status = file->GetInfo(file, &EFI_FILE_INFO_GUID, &size, old.data());
    if (EFI_ERROR(status)) {
        return status;
    }
    const size_t nameOffset = offsetof(EFI_FILE_INFO, FileName);
    std::vector<UINT8> info(nameOffset + (leaf.size() + 1) * sizeof(CHAR16), 0);
    std::memcpy(info.data(), old.data(), nameOffset);
    for (size_t i = 0; i < leaf.size(); ++i) {
        info[nameOffset + 2 * i] = static_cast<UINT8>(leaf[i]);
        info[nameOffset + 2 * i + 1] = static_cast<UINT8>(leaf[i] >> 8);
    }
    const UINT64 recordSize = info.size();
    std::memcpy(info.data(), &recordSize, sizeof(recordSize));
    return file->SetInfo(file, &EFI_FILE_INFO_GUID, info.size(), info.data());
}

void DeleteIfThere(const std::u16string& path)
{
    if (USB_FILE file = OpenUsbFile(gUsbVolumes, path.c_str(), USB_OPEN_CREATE); file != nullptr) {
        EFI_FILE_PROTOCOL* handle = file.release();
        (void)handle->Delete(handle); // closes the handle whatever it says
    }
}

std::u16string Trimmed(std::u16string text)
{
    while (!text.empty() && text.back() == u' ') {
        text.pop_back();
    }
    const size_t first = text.find_first_not_of(u' ');
    return first == std::u16string::npos ? std::u16string() : text.substr(first);
}

std::u16string StringOf(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(GetHiiString(handle, id, nullptr));
    return text ? std::u16string(text.Get()) : std::u16string();
}

std::u16string WithoutEscapes(const std::u16string& text)
{
    CPoolBuffer<CHAR16> plain(StripAnsiEscapes(text.c_str()));
    return plain ? std::u16string(plain.Get()) : text;
}

bool IsExportedPage(const CFormTables& tables, const PAGE_RECORD& page)
{
    if (page.HiiHandle == 0 || page.HiiHandle == PAGE_HANDLE_REMOVING || page.FormId == 0 ||
        (page.Flags & PAGE_FLAG_DYNAMIC_CHILD) != 0 ||
        std::find(std::begin(UNEXPORTED_FORMS), std::end(UNEXPORTED_FORMS), page.FormId) !=
            std::end(UNEXPORTED_FORMS) ||
        page.FormsetIndex >= tables.FormsetEntries().size()) {
        return false;
    }
    const EFI_GUID& guid = tables.FormsetEntries()[page.FormsetIndex].Guid;
    return std::any_of(std::begin(EXPORTED_FORMSETS), std::end(EXPORTED_FORMSETS),
                       [&](const EFI_GUID& g) { return std::memcmp(&g, &guid, sizeof(g)) == 0; });
}

// The value text of one question, empty when it has none to show.
bool ValueTextOf(CConditionEvaluator& conditions, const CFormTables& tables, const CONTROL_RECORD& control,
                 std::u16string& text)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINT16 width = GetQuestionWidth(opcode);
    const UINTN offset = GetQuestionOffset(tables, control);
    if (control.VariableIndex >= gVariableCacheCount || gVariableCache[control.VariableIndex].Buffer == nullptr ||
        width == 0) {
        return false;
    }
    if (control.ControlType == CONTROL_TYPE_STRING) {
        std::vector<CHAR16> chars(width / sizeof(CHAR16) + 1, 0);
        if (EFI_ERROR(AccessVariableCache(false, gVariableCache, gVariableCacheCount, control.VariableIndex, offset,
                                          (width / 2) * 2, chars.data()))) {
            return false;
        }
        text = chars.data();
        return true;
    }
    UINT8 bytes[MAX_VALUE_BYTES] = {};
    if (EFI_ERROR(AccessVariableCache(false, gVariableCache, gVariableCacheCount, control.VariableIndex, offset,
                                      std::min<UINTN>(width, MAX_VALUE_BYTES), bytes))) {
        return false;
    }
    UINT64 number = 0;
    std::memcpy(&number, bytes, sizeof(number));
    if (control.ControlType == CONTROL_TYPE_NUMERIC) {
        text = FormatNumberValue(number, width, IfrReadU8(opcode, NUMERIC_FLAGS_OFFSET));
        return true;
    }
    OPTION_LIST options;
    if (EFI_ERROR(GetOneOfOptions(conditions, control, options)) || options.Strings.empty()) {
        return false;
    }
    size_t index = 0;
    for (size_t i = 0; i < options.Values.size() && i < options.Strings.size(); ++i) {
        if (options.Values[i] == number) {
            index = i;
            break;
        }
    }
    const EFI_HII_HANDLE handle =
        options.FromEngineStrings ? ENGINE_PACKAGE_LIST : reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
    text = StringOf(handle, options.Strings[index]);
    return true;
}

void AppendLine(std::vector<UINT8>& bytes, const std::u16string& line)
{
    const std::u16string ended = line + u"\r\n";
    const size_t at = bytes.size();
    bytes.resize(at + ended.size() * sizeof(CHAR16));
    std::memcpy(bytes.data() + at, ended.data(), ended.size() * sizeof(CHAR16));
}

std::u16string StampLine()
{
    EFI_TIME now{};
    (void)gRT->GetTime(&now, nullptr);
    CHAR16 stamp[40] = {};
    (void)SPrintWide(stamp, 40, u"[%02d/%02d/%02d %02d:%02d:%02d]", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                     now.Second);
    return stamp;
}

} // namespace

bool StartOcProfile(OC_PROFILE_CALLBACK callback)
{
    gOcProfile = OC_PROFILE_STATE{};
    if (EFI_ERROR(ListUsbFileSystems()) || gUsbVolumes.UsbVolumeCount == 0 || gUsbVolumes.UsbNames.empty()) {
        FreeUsbFileSystemList();
        return false;
    }
    gOcProfile.Callback = callback;
    gOcProfile.Path = gUsbVolumes.UsbNames[0];
    FillOcProfileFileList();
    return true;
}

void EndOcProfile()
{
    FreeUsbFileSystemList();
    gOcProfile = OC_PROFILE_STATE{};
}

void FillOcProfileFileList()
{
    gOcProfile.FileRows.clear();
    gOcProfile.FileNames.clear();
    gOcProfile.FileIsFolder.clear();
    const auto list = ListUsbDirectory(gUsbVolumes, gOcProfile.Path.c_str(), u".CMO", u".cmo");
    if (list == nullptr) {
        return;
    }
    for (const FILE_LIST_ENTRY& entry : list->Entries) {
        gOcProfile.FileRows.push_back(FileRow(entry));
        gOcProfile.FileNames.push_back(entry.Name);
        gOcProfile.FileIsFolder.push_back(entry.Directory);
    }
}

void ChooseOcProfileDrive(size_t usbVolume)
{
    if (usbVolume < gUsbVolumes.UsbNames.size()) {
        gOcProfile.Path = gUsbVolumes.UsbNames[usbVolume];
        FillOcProfileFileList();
    }
}

OC_PROFILE_RESULT ChooseOcProfileLine(size_t line, bool (*ask)())
{
    // The rows are those of a fresh listing: the stick may have changed under the page.
    FillOcProfileFileList();
    if (line >= gOcProfile.FileNames.size()) {
        return OC_PROFILE_RESULT::DECLINED;
    }
    const std::u16string name = gOcProfile.FileNames[line];
    if (name == u"..") {
        LeaveFolder();
        FillOcProfileFileList();
        return OC_PROFILE_RESULT::DECLINED;
    }
    if (gOcProfile.FileIsFolder[line]) {
        if (gOcProfile.Path.size() + name.size() + 1 <= OC_PROFILE_PATH_MAX) {
            gOcProfile.Path += name + u"\\";
            FillOcProfileFileList();
        }
        return OC_PROFILE_RESULT::DECLINED;
    }
    if (ask != nullptr && !ask()) {
        return OC_PROFILE_RESULT::DECLINED;
    }
    return LoadFile(name);
}

bool IsValidProfileName(const std::u16string& name)
{
    if (name.empty() || name.size() > OC_PROFILE_NAME_MAX) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](CHAR16 c) { return c == u'\\' || c == u'/' || c == u':' || c < u' '; });
}

EFI_STATUS ReplaceUsbFileWhole(const std::u16string& path, const std::vector<UINT8>& bytes)
{
    const std::u16string temporary = path + TEMPORARY_SUFFIX;
    DeleteIfThere(temporary); // left by a write that was cut short
    USB_FILE file = OpenUsbFile(gUsbVolumes, temporary.c_str(), USB_OPEN_CREATE);
    if (file == nullptr) {
        return EFI_WRITE_PROTECTED;
    }
    EFI_STATUS status = EFI_SUCCESS;
    if (bytes.empty() || WriteWholeUsbFile(file.get(), bytes.data(), bytes.size()) != bytes.size()) {
        status = EFI_VOLUME_FULL;
    } else {
        status = file->Flush(file.get());
    }
    if (EFI_ERROR(status)) {
        EFI_FILE_PROTOCOL* handle = file.release();
        (void)handle->Delete(handle);
        return status;
    }
    // The new contents are whole on the stick: only now does the old file go.
    DeleteIfThere(path);
    status = RenameOpenFile(file.get(), LeafOf(path));
    if (EFI_ERROR(status)) {
        return status; // the contents stay under the temporary name
    }
    return file->Flush(file.get());
}

OC_PROFILE_RESULT SaveOcProfileAs(const std::u16string& name)
{
    if (!IsValidProfileName(name)) {
        return OC_PROFILE_RESULT::BAD_NAME;
    }
    const std::u16string path = gOcProfile.Path + name + u".CMO";
    if (path.size() > OC_PROFILE_PATH_MAX || gOcProfile.Callback == nullptr) {
        return OC_PROFILE_RESULT::BAD_NAME;
    }
    // The contents come first: a callback that fails or has none leaves the old file alone.
    UINTN size = 0;
    void* data = nullptr;
    const INTN made = gOcProfile.Callback(PROFILE_SAVE, &size, &data);
    if (made != 0 || data == nullptr || size == 0 || size > MAX_PROFILE_FILE) {
        return OC_PROFILE_RESULT::SAVE_FAILED;
    }
    const std::vector<UINT8> bytes(static_cast<const UINT8*>(data), static_cast<const UINT8*>(data) + size);
    const EFI_STATUS status = ReplaceUsbFileWhole(path, bytes);
    if (status == EFI_WRITE_PROTECTED) {
        return OC_PROFILE_RESULT::NOT_WRITABLE;
    }
    return EFI_ERROR(status) ? OC_PROFILE_RESULT::SAVE_FAILED : OC_PROFILE_RESULT::SAVED;
}

OC_PROFILE_RESULT ExportSettingsAs(const std::u16string& name)
{
    if (!IsValidProfileName(name)) {
        return OC_PROFILE_RESULT::BAD_NAME;
    }
    const std::u16string path = gOcProfile.Path + name + u"_setting.txt";
    if (path.size() > OC_PROFILE_PATH_MAX) {
        return OC_PROFILE_RESULT::BAD_NAME;
    }
    const std::vector<UINT8> text = BuildSettingsText();
    if (text.empty()) {
        return OC_PROFILE_RESULT::SAVE_FAILED;
    }
    const EFI_STATUS status = ReplaceUsbFileWhole(path, text);
    if (status == EFI_WRITE_PROTECTED) {
        return OC_PROFILE_RESULT::NOT_WRITABLE;
    }
    return EFI_ERROR(status) ? OC_PROFILE_RESULT::SAVE_FAILED : OC_PROFILE_RESULT::SAVED;
}

void TellOcProfileResult(OC_PROFILE_RESULT result, const std::u16string& path)
{
    const std::u16string title = EngineString(STR_OC_PROFILE_TITLE);
    switch (result) {
    case OC_PROFILE_RESULT::LOADED:
        Tell(title, EngineString(STR_OC_PROFILE_LOADED));
        break;
    case OC_PROFILE_RESULT::SAVED:
        Tell(EngineString(STR_OC_PROFILE_SAVED_TITLE), EngineString(STR_OC_PROFILE_SAVED_IN) + path);
        break;
    case OC_PROFILE_RESULT::READ_FAILED:
        Tell(title, EngineString(STR_OC_PROFILE_READ_FAILED));
        break;
    case OC_PROFILE_RESULT::DAMAGED:
        Tell(title, EngineString(STR_OC_PROFILE_DAMAGED));
        break;
    case OC_PROFILE_RESULT::OTHER_PLATFORM:
        Tell(title, EngineString(STR_OC_PROFILE_OTHER_PLATFORM));
        break;
    case OC_PROFILE_RESULT::OTHER_CPU:
        Tell(title, EngineString(STR_OC_PROFILE_OTHER_CPU));
        break;
    case OC_PROFILE_RESULT::LOAD_FAILED:
        Tell(title, EngineString(STR_OC_PROFILE_LOAD_FAILED));
        break;
    case OC_PROFILE_RESULT::NOT_WRITABLE:
        Tell(title, EngineString(STR_CAPTURE_NOT_WRITABLE));
        break;
    case OC_PROFILE_RESULT::SAVE_FAILED:
        Tell(title, EngineString(STR_OC_PROFILE_SAVE_FAILED));
        break;
    case OC_PROFILE_RESULT::BAD_NAME:
        Tell(title, EngineString(STR_OC_PROFILE_BAD_NAME));
        break;
    case OC_PROFILE_RESULT::DECLINED:
        break;
    }
}

std::vector<UINT8> BuildSettingsText()
{
    std::vector<std::u16string> lines;
    CFormTables* tables = GetFormTables();
    if (tables == nullptr || gVariableCache == nullptr) {
        return {};
    }
    CEngineValueSource source;
    CConditionEvaluator conditions(*tables, source);
    for (UINT16 number = 1; number < tables->PageCount(); ++number) {
        const PAGE_BUILD* page = tables->Page(number);
        if (page == nullptr || !IsExportedPage(*tables, page->Header)) {
            continue;
        }
        for (UINT32 offset : page->Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control == nullptr ||
                (control->ControlType != CONTROL_TYPE_ONE_OF && control->ControlType != CONTROL_TYPE_CHECKBOX &&
                 control->ControlType != CONTROL_TYPE_NUMERIC && control->ControlType != CONTROL_TYPE_STRING)) {
                continue;
            }
            if (control->Condition != 0) {
                const CONTROL_STATE state = conditions.EvaluateControlCondition(offset);
                if (state != CONTROL_STATE_VISIBLE && state != CONTROL_STATE_GRAYED) {
                    continue;
                }
            }
            std::u16string value;
            if (!ValueTextOf(conditions, *tables, *control, value)) {
                continue;
            }
            const std::u16string prompt =
                Trimmed(StringOf(reinterpret_cast<EFI_HII_HANDLE>(control->HiiHandle),
                                 GetQuestionPrompt(reinterpret_cast<const UINT8*>(control->Opcode))));
            std::u16string line = prompt + u" [" + WithoutEscapes(value) + u"]";
            if (line.size() > SETTING_LINE_CHARACTERS) {
                line.resize(SETTING_LINE_CHARACTERS);
            }
            lines.push_back(std::move(line));
        }
    }
    if (lines.empty()) {
        return {};
    }
    std::vector<UINT8> bytes(sizeof(CHAR16));
    std::memcpy(bytes.data(), &BYTE_ORDER_MARK, sizeof(CHAR16));
    AppendLine(bytes, StampLine());
    for (const std::u16string& line : lines) {
        AppendLine(bytes, line);
    }
    return bytes;
}
