// A simulated machine for the flash step: a verifier that accepts images ending in a good
// signature mark, and a capsule flash driver (a fake image) that writes the ROM into a vector
// block by block, calling the progress callback after each block.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/simulator/simulated_firmware.h"
#include "tests/update/capsule_builder.h"
#include "vendor/firmware_update.h"

inline const BYTES GOOD_SIGNATURE = Ascii("GOODSIGN");
inline const BYTES BAD_SIGNATURE = Ascii("BADSIGN!");
constexpr UINT32 RIG_BLOCKS = 4;

class CFlashRig {
public:
    CFlashRig()
    {
        s_rig = this;
        m_verifier.Verify = Verify;
        WriteUpdateInfoPointer(&m_info, INFO_VERSION_FIRST, "58");
        WriteUpdateInfoPointer(&m_info, INFO_VERSION_SECOND, "01");
        WriteUpdateInfoPointer(&m_info, INFO_RELEASE_DATE, "11/02/2026");
        WriteUpdateInfoPointer(&m_info, INFO_OPTIONS, &m_options);
        WriteUpdateInfoPointer(&m_info, INFO_BLOCKS_LEFT, &m_blocksLeft);
        WriteUpdateInfoPointer(&m_info, INFO_BOARD_MODEL, "VORNI M900K-L");
        WriteUpdateInfoPointer(&m_info, INFO_ERROR_TEXT, "Erase of block 2 failed");
        m_protocol.Info = &m_info;
        m_protocol.Flash = Flash;
        m_protocol.Validate = Validate;
    }
    ~CFlashRig() { s_rig = nullptr; }

    void InstallVerifier()
    {
        EFI_HANDLE handle = nullptr;
        (void)CSimulatedFirmware::Current().Protocols().InstallInterface(&handle, &VEXA_IMAGE_VERIFIER_PROTOCOL_GUID,
                                                                         &m_verifier);
    }

    // The driver image inside the capsule: its code, then the signature mark.
    static BYTES DriverImage(const BYTES& signature = GOOD_SIGNATURE)
    {
        BYTES image = Ascii("MZ flash driver");
        image.insert(image.end(), signature.begin(), signature.end());
        return image;
    }

    // Registers the driver's code with the image service: started, it installs the protocol.
    void RegisterDriver(EFI_STATUS startStatus = EFI_SUCCESS)
    {
        SIM_FAKE_IMAGE image;
        image.contents = Ascii("MZ flash driver");
        image.entry = [this, startStatus](EFI_HANDLE handle, EFI_SYSTEM_TABLE*) {
            ++entryCalls;
            if (EFI_ERROR(startStatus)) {
                return startStatus;
            }
            EFI_HANDLE target = handle;
            return CSimulatedFirmware::Current().Protocols().InstallInterface(&target, &FIRMWARE_UPDATE_PROTOCOL_GUID,
                                                                              &m_protocol);
        };
        CSimulatedFirmware::Current().Images().RegisterImage(image);
    }

    static BYTES Rom(const BYTES& driverImage = DriverImage())
    {
        return Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Section(0x10, driverImage))});
    }

    FIRMWARE_UPDATE_PROTOCOL* Protocol() { return &m_protocol; }

    int entryCalls = 0;
    int validateCalls = 0;
    bool validateAccepts = true;
    bool flashFails = false;
    UINT32 optionsSeen = 0;
    std::vector<UINT32> progressSeen; // blocks left at each callback
    std::function<void()> onBlock;    // runs before each block is written
    BYTES flashed;

private:
    static EFI_STATUS EFIAPI Verify(VEXA_IMAGE_VERIFIER_PROTOCOL*, const void* data, UINTN size, UINTN* signedSize)
    {
        const auto* bytes = static_cast<const UINT8*>(data);
        if (size < GOOD_SIGNATURE.size() ||
            std::memcmp(bytes + size - GOOD_SIGNATURE.size(), GOOD_SIGNATURE.data(), GOOD_SIGNATURE.size()) != 0) {
            return EFI_SECURITY_VIOLATION;
        }
        *signedSize = size - GOOD_SIGNATURE.size();
        return EFI_SUCCESS;
    }

    static UINT32 EFIAPI Validate(const void*, FIRMWARE_UPDATE_PROGRESS progress, UINTN flags)
    {
        ++s_rig->validateCalls;
        s_rig->optionsSeen = s_rig->m_options;
        progress();
        return flags == FIRMWARE_UPDATE_CALL_FLAGS && s_rig->validateAccepts ? 0 : 1;
    }

    static UINT32 EFIAPI Flash(const void* image, FIRMWARE_UPDATE_PROGRESS progress, UINTN)
    {
        s_rig->optionsSeen = s_rig->m_options;
        const auto* bytes = static_cast<const UINT8*>(image);
        UINT32 size = 0;
        std::memcpy(&size, bytes + 24, sizeof(size));
        s_rig->m_blocksLeft = RIG_BLOCKS;
        for (UINT32 block = 0; block < RIG_BLOCKS; ++block) {
            if (s_rig->onBlock) {
                s_rig->onBlock();
            }
            if (s_rig->flashFails && block == 2) {
                return 5;
            }
            --s_rig->m_blocksLeft;
            s_rig->progressSeen.push_back(s_rig->m_blocksLeft);
            progress();
        }
        s_rig->flashed.assign(bytes, bytes + size);
        return 0;
    }

    static inline CFlashRig* s_rig = nullptr;
    VEXA_IMAGE_VERIFIER_PROTOCOL m_verifier{};
    FIRMWARE_UPDATE_INFO m_info{};
    FIRMWARE_UPDATE_PROTOCOL m_protocol{};
    UINT32 m_options = 0;
    UINT32 m_blocksLeft = RIG_BLOCKS;
};
