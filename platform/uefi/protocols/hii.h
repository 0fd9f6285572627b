// HII: package lists, the database, strings, fonts, config routing and config access,
// and the form-browser protocol that this driver publishes.
#pragma once

#include "uefi/system_table.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/graphics_output.h"

inline constexpr EFI_GUID EFI_HII_PACKAGE_LIST_PROTOCOL_GUID = {
    0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};
inline constexpr EFI_GUID EFI_HII_DATABASE_PROTOCOL_GUID = {
    0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};
inline constexpr EFI_GUID EFI_HII_FONT_PROTOCOL_GUID = {
    0xE9CA4775, 0x8657, 0x47FC, {0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24}};
inline constexpr EFI_GUID EFI_HII_STRING_PROTOCOL_GUID = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};
inline constexpr EFI_GUID EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID = {
    0x587E72D7, 0xCC50, 0x4F79, {0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F}};
inline constexpr EFI_GUID EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID = {
    0x330D4706, 0xF2A0, 0x4E4F, {0xA3, 0x69, 0xB6, 0x6F, 0xA8, 0xD5, 0x43, 0x85}};
inline constexpr EFI_GUID EFI_FORM_BROWSER2_PROTOCOL_GUID = {
    0xB9D4C360, 0xBCFB, 0x4F9B, {0x92, 0x98, 0x53, 0xC1, 0x36, 0x98, 0x22, 0x58}};

// Package lists and packages.

#pragma pack(push, 1)
struct EFI_HII_PACKAGE_LIST_HEADER {
    EFI_GUID PackageListGuid;
    UINT32 PackageLength; // the whole list, this header included
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// Length is 24 bits, Type the top 8; read it with the helpers below, not bit-fields.
struct EFI_HII_PACKAGE_HEADER {
    UINT8 LengthAndType[4];
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);
#pragma pack(pop)

constexpr UINT32 HiiPackageLength(const EFI_HII_PACKAGE_HEADER& h)
{
    return UINT32(h.LengthAndType[0]) | (UINT32(h.LengthAndType[1]) << 8) | (UINT32(h.LengthAndType[2]) << 16);
}
constexpr UINT8 HiiPackageType(const EFI_HII_PACKAGE_HEADER& h) { return h.LengthAndType[3]; }

constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;

// String package: header, then string blocks.
#pragma pack(push, 1)
struct EFI_HII_STRING_PACKAGE_HDR {
    EFI_HII_PACKAGE_HEADER Header;
    UINT32 HdrSize;
    UINT32 StringInfoOffset;
    CHAR16 LanguageWindow[16];
    EFI_STRING_ID LanguageName;
    // CHAR8 Language[], NUL-terminated, follows.
};
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 46);
#pragma pack(pop)

constexpr UINT8 EFI_HII_SIBT_END = 0x00;
constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;
constexpr UINT8 EFI_HII_SIBT_SKIP2 = 0x21;
constexpr UINT8 EFI_HII_SIBT_DUPLICATE = 0x20;
constexpr UINT8 EFI_HII_SIBT_SKIP1 = 0x22;

using EFI_HII_DATABASE_NOTIFY_TYPE = UINTN;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_NEW_PACK = 0x01;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_REMOVE_PACK = 0x02;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_EXPORT_PACK = 0x04;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_ADD_PACK = 0x08;

using EFI_HII_DATABASE_NOTIFY = EFI_STATUS(EFIAPI*)(UINT8 packageType, const EFI_GUID* packageGuid,
                                                     const EFI_HII_PACKAGE_HEADER* package, EFI_HII_HANDLE handle,
                                                     EFI_HII_DATABASE_NOTIFY_TYPE notifyType);

struct EFI_HII_DATABASE_PROTOCOL {
    EFI_STATUS(EFIAPI* NewPackageList)(const EFI_HII_DATABASE_PROTOCOL* self,
                                       const EFI_HII_PACKAGE_LIST_HEADER* packageList, EFI_HANDLE driverHandle,
                                       EFI_HII_HANDLE* handle);
    EFI_STATUS(EFIAPI* RemovePackageList)(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle);
    EFI_STATUS(EFIAPI* UpdatePackageList)(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle,
                                          const EFI_HII_PACKAGE_LIST_HEADER* packageList);
    EFI_STATUS(EFIAPI* ListPackageLists)(const EFI_HII_DATABASE_PROTOCOL* self, UINT8 packageType,
                                         const EFI_GUID* packageGuid, UINTN* handleBufferLength,
                                         EFI_HII_HANDLE* handles);
    EFI_STATUS(EFIAPI* ExportPackageLists)(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle,
                                           UINTN* bufferSize, EFI_HII_PACKAGE_LIST_HEADER* buffer);
    EFI_STATUS(EFIAPI* RegisterPackageNotify)(const EFI_HII_DATABASE_PROTOCOL* self, UINT8 packageType,
                                              const EFI_GUID* packageGuid, EFI_HII_DATABASE_NOTIFY notify,
                                              EFI_HII_DATABASE_NOTIFY_TYPE notifyType, EFI_HANDLE* notifyHandle);
    EFI_STATUS(EFIAPI* UnregisterPackageNotify)(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HANDLE notifyHandle);
    EFI_STATUS(EFIAPI* FindKeyboardLayouts)(const EFI_HII_DATABASE_PROTOCOL* self, UINT16* keyGuidBufferLength,
                                            EFI_GUID* keyGuidBuffer);
    EFI_STATUS(EFIAPI* GetKeyboardLayout)(const EFI_HII_DATABASE_PROTOCOL* self, const EFI_GUID* keyGuid,
                                          UINT16* keyboardLayoutLength, void* keyboardLayout);
    EFI_STATUS(EFIAPI* SetKeyboardLayout)(const EFI_HII_DATABASE_PROTOCOL* self, const EFI_GUID* keyGuid);
    EFI_STATUS(EFIAPI* GetPackageListHandle)(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE packageListHandle,
                                             EFI_HANDLE* driverHandle);
};

struct EFI_FONT_INFO;

struct EFI_HII_STRING_PROTOCOL {
    EFI_STATUS(EFIAPI* NewString)(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                  EFI_STRING_ID* stringId, const CHAR8* language, const CHAR16* languageName,
                                  const CHAR16* string, const EFI_FONT_INFO* fontInfo);
    // size is in bytes, terminator included.
    EFI_STATUS(EFIAPI* GetString)(const EFI_HII_STRING_PROTOCOL* self, const CHAR8* language,
                                  EFI_HII_HANDLE packageList, EFI_STRING_ID stringId, CHAR16* string,
                                  UINTN* stringSize, EFI_FONT_INFO** fontInfo);
    EFI_STATUS(EFIAPI* SetString)(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                  EFI_STRING_ID stringId, const CHAR8* language, const CHAR16* string,
                                  const EFI_FONT_INFO* fontInfo);
    EFI_STATUS(EFIAPI* GetLanguages)(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                     CHAR8* languages, UINTN* languagesSize);
    EFI_STATUS(EFIAPI* GetSecondaryLanguages)(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                              const CHAR8* primaryLanguage, CHAR8* secondaryLanguages,
                                              UINTN* secondaryLanguagesSize);
};

// Only the glyph query is used; the image members keep their slots.
struct EFI_HII_FONT_PROTOCOL {
    EFI_STATUS(EFIAPI* StringToImage)(const EFI_HII_FONT_PROTOCOL* self, UINT32 flags, const CHAR16* string,
                                      const void* stringInfo, void** blt, UINTN bltX, UINTN bltY, void** rowInfo,
                                      UINTN* rowInfoSize, UINTN* columnInfo);
    EFI_STATUS(EFIAPI* StringIdToImage)(const EFI_HII_FONT_PROTOCOL* self, UINT32 flags, EFI_HII_HANDLE packageList,
                                        EFI_STRING_ID stringId, const CHAR8* language, const void* stringInfo,
                                        void** blt, UINTN bltX, UINTN bltY, void** rowInfo, UINTN* rowInfoSize,
                                        UINTN* columnInfo);
    EFI_STATUS(EFIAPI* GetGlyph)(const EFI_HII_FONT_PROTOCOL* self, CHAR16 character, const void* stringInfo,
                                 void** blt, UINTN* baseline);
    EFI_STATUS(EFIAPI* GetFontInfo)(const EFI_HII_FONT_PROTOCOL* self, EFI_HANDLE* fontHandle,
                                    const void* stringInfoIn, void** stringInfoOut, const CHAR16* string);
};

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
    EFI_STATUS(EFIAPI* ExtractConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* request,
                                      CHAR16** progress, CHAR16** results);
    EFI_STATUS(EFIAPI* ExportConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, CHAR16** results);
    EFI_STATUS(EFIAPI* RouteConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configuration,
                                    CHAR16** progress);
    EFI_STATUS(EFIAPI* BlockToConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configRequest,
                                      const UINT8* block, UINTN blockSize, CHAR16** config, CHAR16** progress);
    EFI_STATUS(EFIAPI* ConfigToBlock)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configResp,
                                      UINT8* block, UINTN* blockSize, CHAR16** progress);
    EFI_STATUS(EFIAPI* GetAltConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configResp,
                                     const EFI_GUID* guid, const CHAR16* name,
                                     const EFI_DEVICE_PATH_PROTOCOL* devicePath, const UINT16* altCfgId,
                                     CHAR16** altCfgResp);
};

// Browser actions passed to a driver's Callback.
using EFI_BROWSER_ACTION = UINTN;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_CHANGING = 0;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_CHANGED = 1;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_RETRIEVE = 2;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_FORM_OPEN = 3;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_FORM_CLOSE = 4;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_SUBMITTED = 5;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_DEFAULT_STANDARD = 0x1000;
constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING = 0x1001;

using EFI_BROWSER_ACTION_REQUEST = UINTN;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_NONE = 0;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_RESET = 1;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_SUBMIT = 2;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_EXIT = 3;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT = 4;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT = 5;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_FORM_APPLY = 6;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD = 7;
constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_RECONNECT = 8;

// The IFR value union (22 bytes); the IFR headers of the engine give it its members.
union EFI_IFR_TYPE_VALUE;

struct EFI_HII_CONFIG_ACCESS_PROTOCOL {
    EFI_STATUS(EFIAPI* ExtractConfig)(const EFI_HII_CONFIG_ACCESS_PROTOCOL* self, const CHAR16* request,
                                      CHAR16** progress, CHAR16** results);
    EFI_STATUS(EFIAPI* RouteConfig)(const EFI_HII_CONFIG_ACCESS_PROTOCOL* self, const CHAR16* configuration,
                                    CHAR16** progress);
    EFI_STATUS(EFIAPI* Callback)(const EFI_HII_CONFIG_ACCESS_PROTOCOL* self, EFI_BROWSER_ACTION action,
                                 EFI_QUESTION_ID questionId, UINT8 type, EFI_IFR_TYPE_VALUE* value,
                                 EFI_BROWSER_ACTION_REQUEST* actionRequest);
};

struct EFI_SCREEN_DESCRIPTOR {
    UINTN LeftColumn;
    UINTN RightColumn;
    UINTN TopRow;
    UINTN BottomRow;
};

struct EFI_FORM_BROWSER2_PROTOCOL {
    EFI_STATUS(EFIAPI* SendForm)(const EFI_FORM_BROWSER2_PROTOCOL* self, EFI_HII_HANDLE* handles, UINTN handleCount,
                                 const EFI_GUID* formSetGuid, EFI_FORM_ID formId,
                                 const EFI_SCREEN_DESCRIPTOR* screenDimensions,
                                 EFI_BROWSER_ACTION_REQUEST* actionRequest);
    EFI_STATUS(EFIAPI* BrowserCallback)(const EFI_FORM_BROWSER2_PROTOCOL* self, UINTN* resultsDataSize,
                                        CHAR16* resultsData, BOOLEAN retrieveData, const EFI_GUID* variableGuid,
                                        const CHAR16* variableName);
};

// Glyph and string images of the HII font protocol. The caller of GetGlyph frees Bitmap,
// then the record.
struct EFI_IMAGE_OUTPUT {
    UINT16 Width;
    UINT16 Height;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap;  // or the screen's graphics output, for direct drawing
};

struct EFI_HII_ROW_INFO {
    UINTN StartIndex;
    UINTN EndIndex;
    UINTN LineHeight;
    UINTN LineWidth;
    UINTN BaselineOffset;
};

struct EFI_FONT_INFO {
    UINT32 FontStyle;
    UINT16 FontSize;
    CHAR16 FontName[1];
};

struct EFI_FONT_DISPLAY_INFO {
    UINT32 ForegroundColor;  // EFI_GRAPHICS_OUTPUT_BLT_PIXEL: blue, green, red, reserved
    UINT32 BackgroundColor;
    UINT32 FontInfoMask;
    EFI_FONT_INFO FontInfo;
};

constexpr UINT32 EFI_HII_OUT_FLAG_CLIP = 0x01;
constexpr UINT32 EFI_HII_OUT_FLAG_WRAP = 0x02;
constexpr UINT32 EFI_HII_OUT_FLAG_TRANSPARENT = 0x10;
constexpr UINT32 EFI_FONT_INFO_SYS_FONT = 0x01;
constexpr UINT32 EFI_FONT_INFO_SYS_SIZE = 0x02;
constexpr UINT32 EFI_FONT_INFO_SYS_STYLE = 0x04;

inline constexpr EFI_GUID EFI_UNICODE_COLLATION2_PROTOCOL_GUID = {
    0xA4C751FC, 0x23AE, 0x4C3E, {0x92, 0xE9, 0x49, 0x64, 0xCF, 0x63, 0xF3, 0x49}};
inline constexpr EFI_GUID EFI_UNICODE_COLLATION_PROTOCOL_GUID = {
    0x1D85CD7F, 0xF43D, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
