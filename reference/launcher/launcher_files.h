// The launcher's access to the firmware disk: whole files into pool or page memory, the
// driver folder's listing in name order, and a line buffer for the debug console.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_file_system.h"

// A pool buffer that frees itself.
class CPoolBytes {
public:
    CPoolBytes() = default;
    ~CPoolBytes();
    CPoolBytes(const CPoolBytes&) = delete;
    CPoolBytes& operator=(const CPoolBytes&) = delete;
    CPoolBytes(CPoolBytes&& other) noexcept : mData(other.mData), mSize(other.mSize)
    {
        other.mData = nullptr;
        other.mSize = 0;
    }

    [[nodiscard]] EFI_STATUS Allocate(UINTN size);
    UINT8* Data() const { return mData; }
    UINTN Size() const { return mSize; }

private:
    UINT8* mData = nullptr;
    UINTN mSize = 0;
};

// One line of the debug console, built in pieces. Longer text is cut.
class CLogLine {
public:
    explicit CLogLine(const char* text) { Append(text); }
    void Append(const char* text);
    void Append(const CHAR16* text); // non-ASCII characters show as '?'
    void AppendHex(UINT64 value);
    void Write() const;

private:
    static constexpr UINTN CAPACITY = 200;
    char mText[CAPACITY];
    UINTN mLength = 0;
};

class CFirmwareDisk {
public:
    CFirmwareDisk() = default;
    ~CFirmwareDisk() { Close(); }
    CFirmwareDisk(const CFirmwareDisk&) = delete;
    CFirmwareDisk& operator=(const CFirmwareDisk&) = delete;

    // Opens the file system on `handle`, closing any opened before.
    bool Open(EFI_HANDLE handle);
    bool Exists(const CHAR16* path);
    [[nodiscard]] EFI_STATUS ReadFile(const CHAR16* folder, const CHAR16* name, CPoolBytes* contents);
    // Into pages that are never freed (the firmware keeps using them).
    [[nodiscard]] EFI_STATUS ReadFileIntoPages(const CHAR16* path, void** contents, UINTN* size);
    // The full device path of folder\name on this disk, for LoadImage.
    CPoolBytes FilePath(const CHAR16* folder, const CHAR16* name);
    // The *.EFI files of `folder`, sorted by name; the names live in `storage`.
    UINTN ListDrivers(const CHAR16* folder, CHAR16** names, UINTN capacity, CPoolBytes* storage);

private:
    void Close();
    [[nodiscard]] EFI_STATUS OpenFile(const CHAR16* path, EFI_FILE_PROTOCOL** file);
    [[nodiscard]] EFI_STATUS FileSize(EFI_FILE_PROTOCOL* file, UINTN* size);

    EFI_HANDLE mHandle = nullptr;
    EFI_FILE_PROTOCOL* mRoot = nullptr;
};
