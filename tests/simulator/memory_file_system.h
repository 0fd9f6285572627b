// File-system volumes of the simulated firmware, kept in memory: directories and files behind
// the simple file system and file protocols with the rules of a FAT volume, block I/O under
// each, and a removable USB-stick flavour. Writes can be made to fail.
#pragma once

#include "uefi.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/simple_file_system.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SIM_VOLUME_CONFIG {
    std::u16string label = u"SIMDISK";
    bool readOnly = false;
    bool usbStick = false; // removable, on a USB port
    size_t capacity = 64u * 1024 * 1024;
};

struct SIM_FS_NODE {
    std::u16string name;
    bool directory = false;
    std::vector<uint8_t> data;
    UINT64 attributes = 0;
    EFI_TIME created{};
    EFI_TIME modified{};
    SIM_FS_NODE* parent = nullptr;
    std::vector<std::shared_ptr<SIM_FS_NODE>> children;
};

struct SIM_OPEN_FILE;

class CMemoryVolume {
public:
    CMemoryVolume(SIM_VOLUME_CONFIG config, UINT8 port);
    ~CMemoryVolume();
    CMemoryVolume(const CMemoryVolume&) = delete;
    CMemoryVolume& operator=(const CMemoryVolume&) = delete;

    [[nodiscard]] EFI_HANDLE Handle() const { return m_handle; }
    [[nodiscard]] const std::vector<uint8_t>& DevicePath() const { return m_devicePath; }
    [[nodiscard]] const SIM_VOLUME_CONFIG& Config() const { return m_config; }

    // Direct access for tests, paths like u"\\EFI\\BOOT\\a.bin"; directories are made on the way.
    void WriteFile(std::u16string_view path, std::vector<uint8_t> data);
    void MakeDirectory(std::u16string_view path);
    [[nodiscard]] std::optional<std::vector<uint8_t>> ReadFile(std::u16string_view path) const;
    [[nodiscard]] bool Exists(std::u16string_view path) const;
    [[nodiscard]] std::vector<std::u16string> List(std::u16string_view directory) const;
    [[nodiscard]] size_t UsedBytes() const;
    [[nodiscard]] const std::u16string& Label() const { return m_config.label; }

    // Internals shared with the file protocol.
    std::shared_ptr<SIM_FS_NODE> Lookup(std::u16string_view path, SIM_FS_NODE* from) const;
    std::shared_ptr<SIM_FS_NODE> Root() const { return m_root; }
    void SetLabel(std::u16string label) { m_config.label = std::move(label); }
    void Publish(EFI_HANDLE handle) { m_handle = handle; }
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem() { return &m_fileSystem; }
    EFI_BLOCK_IO_PROTOCOL* BlockIo() { return &m_blockIo; }
    std::map<EFI_LBA, std::vector<uint8_t>>& Blocks() { return m_blocks; }

private:
    SIM_VOLUME_CONFIG m_config;
    std::shared_ptr<SIM_FS_NODE> m_root;
    std::vector<uint8_t> m_devicePath;
    EFI_HANDLE m_handle = nullptr;
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL m_fileSystem{};
    EFI_BLOCK_IO_PROTOCOL m_blockIo{};
    EFI_BLOCK_IO_MEDIA m_media{};
    std::map<EFI_LBA, std::vector<uint8_t>> m_blocks;
};

class CFileSystems {
public:
    CFileSystems();
    ~CFileSystems();
    CFileSystems(const CFileSystems&) = delete;
    CFileSystems& operator=(const CFileSystems&) = delete;

    CMemoryVolume& AddVolume(SIM_VOLUME_CONFIG config = {});
    CMemoryVolume& AddUsbStick(std::u16string label = u"USBSTICK");
    [[nodiscard]] const std::vector<std::unique_ptr<CMemoryVolume>>& Volumes() const { return m_volumes; }
    // Files the driver has opened and not closed.
    [[nodiscard]] size_t OpenFileCount() const { return m_open.size(); }

    SIM_OPEN_FILE* Opened(EFI_FILE_PROTOCOL* file) const;
    EFI_FILE_PROTOCOL* Open(CMemoryVolume& volume, std::shared_ptr<SIM_FS_NODE> node, UINT64 mode);
    void Close(SIM_OPEN_FILE* file);

private:
    std::vector<std::unique_ptr<CMemoryVolume>> m_volumes;
    std::vector<std::unique_ptr<SIM_OPEN_FILE>> m_open;
    // Closed handles stay readable, so that a call through one is reported, not undefined.
    std::vector<std::unique_ptr<SIM_OPEN_FILE>> m_closed;
};
