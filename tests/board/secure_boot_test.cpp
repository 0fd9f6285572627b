#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/secure_boot/secure_boot_state.h"
#include "board/secure_boot/signature_list.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/hash_service.h"

namespace {

using BYTES = std::vector<UINT8>;

void AppendU32(BYTES& out, UINT32 value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(UINT8(value >> shift));
    }
}

struct LIST_SHAPE {
    EFI_GUID Type = EFI_CERT_X509_GUID;
    UINT32 SignatureSize = 48;
    UINT32 Signatures = 1;
    UINT8 Fill = 0x5A;
    INT32 ListSizeDelta = 0;
    UINT32 HeaderSize = 0;
};

// One signature list: header, then each signature's owner and data filled with shape.Fill.
BYTES MakeList(const LIST_SHAPE& shape)
{
    BYTES out(sizeof(EFI_GUID));
    std::memcpy(out.data(), &shape.Type, sizeof(EFI_GUID));
    const UINT32 size = UINT32(SIGNATURE_LIST_HEADER_SIZE) + shape.SignatureSize * shape.Signatures;
    AppendU32(out, UINT32(INT64(size) + shape.ListSizeDelta));
    AppendU32(out, shape.HeaderSize);
    AppendU32(out, shape.SignatureSize);
    out.resize(size, shape.Fill);
    return out;
}

BYTES Join(std::initializer_list<BYTES> parts)
{
    BYTES out;
    for (const BYTES& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(SignatureListChain, AcceptsWholeListsOfKnownTypesAndCountsTheirSignatures)
{
    const BYTES one = MakeList({.Signatures = 3});
    const BYTES two = Join({MakeList({.Type = EFI_CERT_SHA256_GUID, .SignatureSize = 48}),
                            MakeList({.Type = EFI_CERT_X509_SHA512_GUID, .SignatureSize = 80, .Signatures = 2})});
    UINT64 count = 99;
    EXPECT_EQ(ValidateSignatureListChain(one.data(), one.size(), &count), EFI_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ValidateSignatureListChain(two.data(), two.size(), &count), EFI_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ValidateSignatureListChain(two.data(), two.size(), nullptr), EFI_SUCCESS);
}

TEST(SignatureListChain, RejectsMalformedChains)
{
    constexpr EFI_GUID CERT_SHA1 = {0x826CA512, 0xCF10, 0x4AC9, {0xB1, 0x87, 0xBE, 0x01, 0x49, 0x66, 0x31, 0xBD}};
    const BYTES good = MakeList({});
    BYTES tooLong(SIGNATURE_CHAIN_MAX_SIZE + 1, 0);
    const BYTES single = MakeList({.SignatureSize = SIGNATURE_CHAIN_MAX_SIZE - SIGNATURE_LIST_HEADER_SIZE});
    std::memcpy(tooLong.data(), single.data(), single.size());
    struct CASE {
        const char* What;
        BYTES Data;
    } cases[] = {
        {"unknown type", MakeList({.Type = CERT_SHA1})},
        {"signature size 0", MakeList({.SignatureSize = 0, .Signatures = 0, .ListSizeDelta = 20})},
        {"signature shorter than its owner", MakeList({.SignatureSize = 15, .Signatures = 2})},
        {"signature larger than its list", MakeList({.SignatureSize = 48, .ListSizeDelta = -10})},
        {"header present", MakeList({.HeaderSize = 4})},
        {"list below 45 bytes", MakeList({.SignatureSize = 16})},
        {"trailing bytes after a whole list", Join({good, BYTES(10, 0)})},
        {"second list cut short", Join({good, BYTES(good.begin(), good.end() - 1)})},
        {"list declaring more than is there", MakeList({.ListSizeDelta = 8})},
        {"chain above 0x20000 bytes", tooLong},
        {"empty", {}},
    };
    for (const CASE& c : cases) {
        UINT64 count = 99;
        EXPECT_EQ(ValidateSignatureListChain(c.Data.data(), c.Data.size(), &count), EFI_SECURITY_VIOLATION) << c.What;
        EXPECT_EQ(count, 0u) << c.What;
    }
    EXPECT_EQ(ValidateSignatureListChain(nullptr, 64, nullptr), EFI_SECURITY_VIOLATION);
}

// A stand-in for the firmware's hash service: the "digest" is the region's first 32 bytes.
EFI_STATUS EFIAPI PrefixDigest(HASH_SERVICE_PROTOCOL*, const EFI_GUID* algorithm, UINTN regionCount,
                               const UINT8* const* addresses, const UINTN* lengths, UINT8* digest)
{
    if (!(*algorithm == EFI_HASH_ALGORITHM_SHA256_GUID) || regionCount != 1) {
        return EFI_UNSUPPORTED;
    }
    std::memset(digest, 0, SHA256_DIGEST_SIZE);
    std::memcpy(digest, addresses[0], std::min<UINTN>(lengths[0], SHA256_DIGEST_SIZE));
    return EFI_SUCCESS;
}

// The first of the board's flagged digests.
constexpr UINT8 FLAGGED_DIGEST[SHA256_DIGEST_SIZE] = {0x90, 0x03, 0x00, 0x65, 0xFB, 0x8F, 0x8B, 0xBF, 0xA7, 0x17, 0x8D,
                                                      0x9B, 0x0C, 0xEF, 0xDF, 0x18, 0x97, 0xE4, 0x93, 0xF5, 0xF7, 0x10,
                                                      0x94, 0x88, 0x9C, 0xA3, 0xDE, 0x76, 0x6D, 0xA2, 0xB9, 0x89};

class CSecureBootState : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;

    void Store(const CHAR16* name, const EFI_GUID& guid, const BYTES& value)
    {
        ASSERT_EQ(gRT->SetVariable(name, &guid, EFI_VARIABLE_NV_BS_RT, value.size(), value.data()), EFI_SUCCESS);
    }
    void StoreDefault(const CHAR16* name, const BYTES& value) { Store(name, EFI_GLOBAL_VARIABLE_GUID, value); }

    BYTES States()
    {
        BYTES states(SECURE_KEY_COUNT + 1);
        UINTN size = states.size();
        if (EFI_ERROR(
                gRT->GetVariable(SECURE_VAR_PRESENT_NAME, &SECURE_VAR_PRESENT_GUID, nullptr, &size, states.data()))) {
            return {};
        }
        states.resize(size);
        return states;
    }
};

TEST_F(CSecureBootState, TellsAbsentDefaultAndExtendedKeysApart)
{
    const BYTES kek = MakeList({.Fill = 0x11});
    const BYTES dbDefault = MakeList({.Type = EFI_CERT_SHA256_GUID, .Fill = 0x22});
    Store(u"KEK", EFI_GLOBAL_VARIABLE_GUID, kek);
    StoreDefault(u"KEKDefault", kek);
    Store(u"db", EFI_IMAGE_SECURITY_DATABASE_GUID, Join({dbDefault, MakeList({.Fill = 0x33})}));
    StoreDefault(u"dbDefault", dbDefault);
    Store(u"dbx", EFI_IMAGE_SECURITY_DATABASE_GUID, MakeList({.Type = EFI_CERT_SHA256_GUID}));

    (void)CheckSecureBootVariables();

    const BYTES expected = {SECURE_KEY_PRESENT,         SECURE_KEY_ABSENT,     SECURE_KEY_ABSENT,
                            SECURE_KEY_EXTENDS_DEFAULT, SECURE_KEY_IS_DEFAULT, SECURE_KEY_ABSENT};
    EXPECT_EQ(States(), expected);
    UINT32 attributes = 0;
    UINTN size = 0;
    EXPECT_EQ(gRT->GetVariable(SECURE_VAR_PRESENT_NAME, &SECURE_VAR_PRESENT_GUID, &attributes, &size, nullptr),
              EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

TEST_F(CSecureBootState, MatchesADefaultOnlyWhereItFitsWholeAtAListBoundary)
{
    const BYTES first = MakeList({.Fill = 0x44});
    const BYTES second = MakeList({.Fill = 0x55});
    Store(u"db", EFI_IMAGE_SECURITY_DATABASE_GUID, Join({first, second}));
    // The second list followed by bytes the variable does not have.
    StoreDefault(u"dbDefault", Join({second, BYTES(8, 0x55)}));
    // A default shifted off every boundary.
    Store(u"dbt", EFI_IMAGE_SECURITY_DATABASE_GUID, Join({first, second}));
    StoreDefault(u"dbtDefault", BYTES(second.begin() + 4, second.end()));

    (void)CheckSecureBootVariables();

    const BYTES states = States();
    ASSERT_EQ(states.size(), SECURE_KEY_COUNT);
    EXPECT_EQ(states[3], SECURE_KEY_PRESENT);
    EXPECT_EQ(states[1], SECURE_KEY_PRESENT);
}

TEST_F(CSecureBootState, AMalformedKeyLeavesTheEarlierStateInPlace)
{
    const BYTES earlier = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(gRT->SetVariable(SECURE_VAR_PRESENT_NAME, &SECURE_VAR_PRESENT_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                               earlier.size(), earlier.data()),
              EFI_SUCCESS);
    Store(u"KEK", EFI_GLOBAL_VARIABLE_GUID, Join({MakeList({}), BYTES(12, 0)}));

    EXPECT_EQ(CheckSecureBootVariables(), EFI_SECURITY_VIOLATION);
    EXPECT_EQ(States(), earlier);
}

TEST_F(CSecureBootState, FlagsAKnownCertificateOnlyWithAHashService)
{
    BYTES pk = MakeList({.SignatureSize = 16 + 64});
    std::memcpy(pk.data() + SIGNATURE_LIST_HEADER_SIZE + SIGNATURE_OWNER_SIZE, FLAGGED_DIGEST, sizeof(FLAGGED_DIGEST));
    Store(u"PK", EFI_GLOBAL_VARIABLE_GUID, pk);
    StoreDefault(u"PKDefault", pk);

    (void)CheckSecureBootVariables();
    ASSERT_EQ(States().size(), SECURE_KEY_COUNT);
    EXPECT_EQ(States()[5], SECURE_KEY_IS_DEFAULT);

    HASH_SERVICE_PROTOCOL hash{.Unused = {}, .HashRegions = PrefixDigest};
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &HASH_SERVICE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &hash),
              EFI_SUCCESS);
    RunHook(HOOK_AFTER_DISCARD_CHANGES, EmptyMethod);
    EXPECT_EQ(States()[5], SECURE_KEY_HOLDS_FLAGGED_CERTIFICATE);

    ASSERT_EQ(gRT->SetVariable(u"PK", &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr), EFI_SUCCESS);
    RunHook(HOOK_AFTER_LOAD_DEFAULTS, EmptyMethod);
    EXPECT_EQ(States()[5], SECURE_KEY_ABSENT);
    ASSERT_EQ(gBS->UninstallProtocolInterface(handle, &HASH_SERVICE_PROTOCOL_GUID, &hash), EFI_SUCCESS);
}

} // namespace
