#include "board/secure_boot/secure_boot_state.h"

#include <array>
#include <cstring>
#include <span>

#include "board/secure_boot/signature_list.h"
#include "efi_globals.h"
#include "engine/forms/callback_state.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "vendor/hash_service.h"

namespace {

struct SECURE_KEY_VARIABLE {
    const CHAR16* Name;
    const EFI_GUID* Guid;
    const CHAR16* DefaultName;
};

constexpr SECURE_KEY_VARIABLE KEY_VARIABLES[SECURE_KEY_COUNT] = {
    {u"dbx", &EFI_IMAGE_SECURITY_DATABASE_GUID, u"dbxDefault"},
    {u"dbt", &EFI_IMAGE_SECURITY_DATABASE_GUID, u"dbtDefault"},
    {u"dbr", &EFI_IMAGE_SECURITY_DATABASE_GUID, u"dbrDefault"},
    {u"db", &EFI_IMAGE_SECURITY_DATABASE_GUID, u"dbDefault"},
    {u"KEK", &EFI_GLOBAL_VARIABLE_GUID, u"KEKDefault"},
    {u"PK", &EFI_GLOBAL_VARIABLE_GUID, u"PKDefault"},
};

constexpr const CHAR16* MODE_VARIABLES[] = {u"SetupMode", u"SecureBoot", u"VendorKeys", u"AuditMode", u"DeployedMode"};

using DIGEST = std::array<UINT8, SHA256_DIGEST_SIZE>;

// The SHA-256 digests of the certificates the board flags in its key variables.
constexpr DIGEST FLAGGED_CERTIFICATE_DIGESTS[] = {
    DIGEST{0x90, 0x03, 0x00, 0x65, 0xFB, 0x8F, 0x8B, 0xBF, 0xA7, 0x17, 0x8D, 0x9B, 0x0C, 0xEF, 0xDF, 0x18,
           0x97, 0xE4, 0x93, 0xF5, 0xF7, 0x10, 0x94, 0x88, 0x9C, 0xA3, 0xDE, 0x76, 0x6D, 0xA2, 0xB9, 0x89},
    DIGEST{0xF4, 0x7A, 0x73, 0x6B, 0x5F, 0xD7, 0x9F, 0xE7, 0x4B, 0x62, 0xFE, 0xD6, 0x38, 0x49, 0x32, 0xF1,
           0x75, 0x84, 0x54, 0x21, 0x81, 0x9F, 0x13, 0xF2, 0xB1, 0x9D, 0xBF, 0xF8, 0x3B, 0x95, 0x4B, 0xC1},
};

// The boundary walk of the default comparison stops at a list below this size.
constexpr UINT32 DEFAULT_WALK_MIN_LIST_SIZE = SIGNATURE_LIST_MIN_SIZE;
// The certificate walk stops at a list below this size.
constexpr UINT32 CERTIFICATE_WALK_MIN_LIST_SIZE = 76;

// A pool buffer freed when it goes out of scope.
class CPoolBytes {
public:
    CPoolBytes() = default;
    explicit CPoolBytes(UINTN size) : mData(static_cast<UINT8*>(AllocZeroedPool(size))), mSize(mData ? size : 0) {}
    ~CPoolBytes() { (void)FreeAndClear(&mData); }
    CPoolBytes(const CPoolBytes&) = delete;
    CPoolBytes& operator=(const CPoolBytes&) = delete;

    UINT8* Data() { return mData; }
    UINTN Size() const { return mSize; }

private:
    UINT8* mData = nullptr;
    UINTN mSize = 0;
};

// Located at the first use that finds it, and kept.
HASH_SERVICE_PROTOCOL* HashService()
{
    static HASH_SERVICE_PROTOCOL* service = nullptr;
    if (service == nullptr) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&HASH_SERVICE_PROTOCOL_GUID, nullptr, &interface))) {
            service = static_cast<HASH_SERVICE_PROTOCOL*>(interface);
        }
    }
    return service;
}

// Calls visit(offset, header) for each list from the start while the list's size lies within
// [minListSize, chain maximum] and the list lies inside the data; stops when visit says so.
template <typename VISIT>
void WalkLists(std::span<const UINT8> data, UINT32 minListSize, VISIT visit)
{
    UINTN offset = 0;
    while (offset < data.size()) {
        SIGNATURE_LIST_HEADER header{};
        if (!ReadSignatureListHeader(data.subspan(offset), header) || header.ListSize < minListSize ||
            header.ListSize > SIGNATURE_CHAIN_MAX_SIZE || header.ListSize > data.size() - offset) {
            return;
        }
        if (!visit(offset, header)) {
            return;
        }
        offset += header.ListSize;
    }
}

// State 2 when the default equals the data, 3 when the data holds it whole at a later list
// boundary; otherwise the state stays. A default that does not fit at a boundary is no match.
UINT8 CompareWithDefault(const SECURE_KEY_VARIABLE& key, std::span<const UINT8> data, UINT8 state)
{
    CPoolBytes defaults(data.size());
    if (defaults.Data() == nullptr) {
        return state;
    }
    UINTN defaultSize = defaults.Size();
    if (EFI_ERROR(
            gRT->GetVariable(key.DefaultName, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &defaultSize, defaults.Data())) ||
        defaultSize == 0 || defaultSize > data.size()) {
        return state;
    }
    WalkLists(data, DEFAULT_WALK_MIN_LIST_SIZE, [&](UINTN offset, const SIGNATURE_LIST_HEADER&) {
        if (defaultSize > data.size() - offset ||
            std::memcmp(data.data() + offset, defaults.Data(), defaultSize) != 0) {
            return true;
        }
        state = defaultSize == data.size() ? SECURE_KEY_IS_DEFAULT : SECURE_KEY_EXTENDS_DEFAULT;
        return false;
    });
    return state;
}

bool IsFlaggedDigest(const UINT8* digest)
{
    for (const DIGEST& flagged : FLAGGED_CERTIFICATE_DIGESTS) {
        if (std::memcmp(flagged.data(), digest, flagged.size()) == 0) {
            return true;
        }
    }
    return false;
}

// Hashes the first signature of each certificate list; a flagged digest sets state 4.
UINT8 CheckFlaggedCertificates(std::span<const UINT8> data, UINT8 state)
{
    HASH_SERVICE_PROTOCOL* hash = HashService();
    if (hash == nullptr) {
        return state;
    }
    WalkLists(data, CERTIFICATE_WALK_MIN_LIST_SIZE, [&](UINTN offset, const SIGNATURE_LIST_HEADER& header) {
        if (!(header.Type == EFI_CERT_X509_GUID) && !(header.Type == EFI_CERT_RSA2048_GUID)) {
            return true;
        }
        const UINT64 start = UINT64(offset) + SIGNATURE_LIST_HEADER_SIZE + header.HeaderSize + SIGNATURE_OWNER_SIZE;
        if (header.SignatureSize < SIGNATURE_OWNER_SIZE) {
            return true;
        }
        const UINT64 length = header.SignatureSize - SIGNATURE_OWNER_SIZE;
        if (start > data.size() || length > data.size() - start) {
            return true;
        }
        const UINT8* address = data.data() + start;
        const UINTN lengths[] = {UINTN(length)};
        DIGEST digest{};
        if (EFI_ERROR(hash->HashRegions(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, 1, &address, lengths, digest.data()))) {
            return true;
        }
        if (IsFlaggedDigest(digest.data())) {
            state = SECURE_KEY_HOLDS_FLAGGED_CERTIFICATE;
            return false;
        }
        return true;
    });
    return state;
}

} // namespace

EFI_STATUS CheckSecureBootVariables()
{
    UINT8 states[SECURE_KEY_COUNT] = {};
    for (UINTN index = 0; index < SECURE_KEY_COUNT; ++index) {
        const SECURE_KEY_VARIABLE& key = KEY_VARIABLES[index];
        UINTN size = 0;
        if (gRT->GetVariable(key.Name, key.Guid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
            continue;
        }
        states[index] = SECURE_KEY_PRESENT;
        CPoolBytes data(size);
        if (data.Data() == nullptr || EFI_ERROR(gRT->GetVariable(key.Name, key.Guid, nullptr, &size, data.Data())) ||
            size > data.Size()) {
            continue;
        }
        if (EFI_ERROR(ValidateSignatureListChain(data.Data(), size, nullptr))) {
            return EFI_SECURITY_VIOLATION;
        }
        const std::span<const UINT8> lists(data.Data(), size);
        states[index] = CompareWithDefault(key, lists, states[index]);
        states[index] = CheckFlaggedCertificates(lists, states[index]);
    }
    const EFI_STATUS status = gRT->SetVariable(SECURE_VAR_PRESENT_NAME, &SECURE_VAR_PRESENT_GUID,
                                               EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(states), states);
    if (EFI_ERROR(status)) {
        return status;
    }
    return RefreshSecureBootBrowserData();
}

EFI_STATUS RefreshSecureBootBrowserData()
{
    const UINT8 previousFlag = gEngineCallbackActive;
    gEngineCallbackActive = 1;
    EFI_STATUS status = EFI_SUCCESS;
    UINT8 states[SECURE_KEY_COUNT] = {};
    UINTN size = sizeof(states);
    if (!EFI_ERROR(gRT->GetVariable(SECURE_VAR_PRESENT_NAME, &SECURE_VAR_PRESENT_GUID, nullptr, &size, states))) {
        status = SetBrowserDataFromBlock(sizeof(states), states, &SECURE_VAR_PRESENT_GUID, SECURE_VAR_PRESENT_NAME);
    }
    // A mode variable that cannot be read is left out rather than shown as zero.
    for (const CHAR16* name : MODE_VARIABLES) {
        UINT8 value = 0;
        UINTN valueSize = sizeof(value);
        if (EFI_ERROR(gRT->GetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &valueSize, &value))) {
            continue;
        }
        status = SetBrowserDataFromBlock(sizeof(value), &value, &EFI_GLOBAL_VARIABLE_GUID, name);
    }
    gEngineCallbackActive = previousFlag;
    return status;
}
