// The simulated HII: string packages as the real database reads them, notifications, and routing.
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/hii.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr EFI_GUID LIST_GUID = {0x0A0B0C0D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x01}};
constexpr EFI_GUID OTHER_LIST_GUID = {0x0A0B0C0D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x02}};
constexpr EFI_GUID VARSTORE_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

class Hii : public ::testing::Test {
protected:
    EFI_HII_HANDLE Add(const std::vector<uint8_t>& list, EFI_HANDLE driver = nullptr)
    {
        EFI_HII_HANDLE handle = nullptr;
        EXPECT_EQ(
            db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), driver, &handle),
            EFI_SUCCESS);
        return handle;
    }

    std::u16string Get(EFI_HII_HANDLE handle, const char* language, EFI_STRING_ID id, EFI_STATUS expected = EFI_SUCCESS)
    {
        CHAR16 text[64] = {};
        UINTN size = sizeof(text);
        EXPECT_EQ(strings->GetString(strings, language, handle, id, text, &size, nullptr), expected)
            << language << " " << id;
        return text;
    }

    CSimulatedFirmware fw;
    EFI_HII_DATABASE_PROTOCOL* db = fw.Hii().Database();
    EFI_HII_STRING_PROTOCOL* strings = fw.Hii().Strings();
    EFI_HII_CONFIG_ROUTING_PROTOCOL* routing = fw.Hii().ConfigRouting();
};

TEST_F(Hii, AllFourProtocolsCanBeLocated)
{
    for (const EFI_GUID* guid : {&EFI_HII_DATABASE_PROTOCOL_GUID, &EFI_HII_STRING_PROTOCOL_GUID,
                                 &EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &EFI_HII_FONT_PROTOCOL_GUID}) {
        void* p = nullptr;
        EXPECT_EQ(gBS->LocateProtocol(guid, nullptr, &p), EFI_SUCCESS);
    }
}

TEST_F(Hii, StringsByLanguageAndId)
{
    EFI_HII_HANDLE h = Add(CPackageListBuilder(LIST_GUID)
                               .Strings("en-US", {u"English", u"Main", u"Exit"})
                               .Strings("fr-FR", {u"Francais", u"Principal"})
                               .Build());
    EXPECT_EQ(Get(h, "en-US", 2), u"Main");
    EXPECT_EQ(Get(h, "FR-fr", 2), u"Principal");
    Get(h, "fr-FR", 3, EFI_NOT_FOUND);
    Get(h, "de-DE", 2, EFI_INVALID_LANGUAGE);
    Get(h, "en-US", 0, EFI_INVALID_PARAMETER);

    UINTN size = 2;
    CHAR16 small[1];
    EXPECT_EQ(strings->GetString(strings, "en-US", h, 2, small, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof(u"Main"));

    char languages[32] = {};
    size = sizeof(languages);
    ASSERT_EQ(strings->GetLanguages(strings, h, languages, &size), EFI_SUCCESS);
    EXPECT_STREQ(languages, "en-US;fr-FR");

    EFI_STRING_ID added = 0;
    ASSERT_EQ(strings->NewString(strings, h, &added, "en-US", nullptr, u"Boot0003", nullptr), EFI_SUCCESS);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(Get(h, "fr-FR", added), u"Boot0003"); // ids stay aligned across languages
    ASSERT_EQ(strings->SetString(strings, h, 2, "fr-FR", u"Menu", nullptr), EFI_SUCCESS);
    EXPECT_EQ(Get(h, "fr-FR", 2), u"Menu");
    EXPECT_EQ(Get(h, "en-US", 2), u"Main");
    EXPECT_EQ(strings->SetString(strings, h, 3, "fr-FR", u"Sortie", nullptr), EFI_NOT_FOUND);

    // What is exported is a real string package again.
    UINTN exportSize = 0;
    ASSERT_EQ(db->ExportPackageLists(db, h, &exportSize, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> exported(exportSize);
    ASSERT_EQ(
        db->ExportPackageLists(db, h, &exportSize, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(exported.data())),
        EFI_SUCCESS);
    EFI_HII_PACKAGE_HEADER first;
    std::memcpy(&first, exported.data() + sizeof(EFI_HII_PACKAGE_LIST_HEADER), sizeof(first));
    std::optional<SIM_STRING_TABLE> table = SimParseStringPackage(
        std::span(exported).subspan(sizeof(EFI_HII_PACKAGE_LIST_HEADER), HiiPackageLength(first)));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->strings.at(4), u"Boot0003");
}

std::vector<uint8_t> HandMadeStringPackage(std::vector<uint8_t> blocks)
{
    std::vector<uint8_t> body(sizeof(EFI_HII_STRING_PACKAGE_HDR) - sizeof(EFI_HII_PACKAGE_HEADER), 0);
    const char language[] = "en-US";
    body.insert(body.end(), language, language + sizeof(language));
    const UINT32 headerSize = static_cast<UINT32>(sizeof(EFI_HII_PACKAGE_HEADER) + body.size());
    std::memcpy(body.data(), &headerSize, 4);     // HdrSize
    std::memcpy(body.data() + 4, &headerSize, 4); // StringInfoOffset
    body.insert(body.end(), blocks.begin(), blocks.end());
    return body;
}

TEST_F(Hii, StringBlocksAreParsedLikeTheRealDatabaseDoes)
{
    // "A" as id 1, skip 2 (ids 2-3), "B" as id 4, skip 300 by SKIP2, "C" as id 305, a duplicate
    // of id 1 as id 306, end.
    const std::vector<uint8_t> blocks = {EFI_HII_SIBT_STRING_UCS2,
                                         'A',
                                         0,
                                         0,
                                         0,
                                         EFI_HII_SIBT_SKIP1,
                                         2,
                                         EFI_HII_SIBT_STRING_UCS2,
                                         'B',
                                         0,
                                         0,
                                         0,
                                         EFI_HII_SIBT_SKIP2,
                                         0x2C,
                                         0x01,
                                         EFI_HII_SIBT_STRING_UCS2,
                                         'C',
                                         0,
                                         0,
                                         0,
                                         EFI_HII_SIBT_DUPLICATE,
                                         1,
                                         0,
                                         EFI_HII_SIBT_END};
    EFI_HII_HANDLE h =
        Add(CPackageListBuilder(LIST_GUID).Package(EFI_HII_PACKAGE_STRINGS, HandMadeStringPackage(blocks)).Build());
    EXPECT_EQ(Get(h, "en-US", 1), u"A");
    Get(h, "en-US", 2, EFI_NOT_FOUND);
    EXPECT_EQ(Get(h, "en-US", 4), u"B");
    EXPECT_EQ(Get(h, "en-US", 305), u"C");
    EXPECT_EQ(Get(h, "en-US", 306), u"A");

    struct CASE {
        const char* what;
        std::vector<uint8_t> blocks;
    };
    const CASE broken[] = {
        {"no end block", {EFI_HII_SIBT_STRING_UCS2, 'A', 0, 0, 0}},
        {"unterminated string", {EFI_HII_SIBT_STRING_UCS2, 'A', 0}},
        {"unknown block", {0x7E, EFI_HII_SIBT_END}},
        // A duplicate takes a two-byte id: a one-byte count after it runs into the next
        // block, and the string's text is read as blocks.
        {"duplicate with a one-byte count",
         {EFI_HII_SIBT_DUPLICATE, 2, EFI_HII_SIBT_STRING_UCS2, 'B', 0, 0, 0, EFI_HII_SIBT_END}},
    };
    for (const CASE& c : broken) {
        std::vector<uint8_t> list = CPackageListBuilder(OTHER_LIST_GUID)
                                        .Package(EFI_HII_PACKAGE_STRINGS, HandMadeStringPackage(c.blocks))
                                        .Build();
        EFI_HII_HANDLE bad = nullptr;
        EXPECT_EQ(
            db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr, &bad),
            EFI_INVALID_PARAMETER)
            << c.what;
    }
    std::vector<uint8_t> truncated = CPackageListBuilder(OTHER_LIST_GUID).Strings("en-US", {u"x"}).Build();
    truncated.erase(truncated.end() - 4, truncated.end()); // the end package is gone
    EFI_HII_PACKAGE_LIST_HEADER header;
    std::memcpy(&header, truncated.data(), sizeof(header));
    header.PackageLength = static_cast<UINT32>(truncated.size());
    std::memcpy(truncated.data(), &header, sizeof(header));
    EFI_HII_HANDLE bad = nullptr;
    EXPECT_EQ(
        db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(truncated.data()), nullptr, &bad),
        EFI_INVALID_PARAMETER);
}

std::vector<std::string> gHiiNotes;

EFI_STATUS EFIAPI NoteHiiChange(UINT8 type, const EFI_GUID*, const EFI_HII_PACKAGE_HEADER* package, EFI_HII_HANDLE,
                                EFI_HII_DATABASE_NOTIFY_TYPE kind)
{
    const char* name = kind == EFI_HII_DATABASE_NOTIFY_NEW_PACK      ? "new"
                       : kind == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK ? "remove"
                       : kind == EFI_HII_DATABASE_NOTIFY_ADD_PACK    ? "add"
                                                                     : "export";
    gHiiNotes.push_back(std::string(name) + ":" + std::to_string(type) + ":" +
                        std::to_string(HiiPackageLength(*package) > 0));
    return EFI_SUCCESS;
}

TEST_F(Hii, NotificationsFollowTheDatabaseChanges)
{
    EFI_HANDLE notifyHandle = nullptr;
    ASSERT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_STRINGS, nullptr, NoteHiiChange,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
                                            EFI_HII_DATABASE_NOTIFY_ADD_PACK | EFI_HII_DATABASE_NOTIFY_EXPORT_PACK,
                                        &notifyHandle),
              EFI_SUCCESS);
    EXPECT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_TYPE_GUID, nullptr, NoteHiiChange,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK, &notifyHandle),
              EFI_INVALID_PARAMETER);
    const uint8_t forms[] = {0x0E, 0xA7};
    EFI_HII_HANDLE h =
        Add(CPackageListBuilder(LIST_GUID).Strings("en-US", {u"a"}).Package(EFI_HII_PACKAGE_FORMS, forms).Build());
    std::vector<uint8_t> update = CPackageListBuilder(LIST_GUID).Strings("en-US", {u"b"}).Build();
    ASSERT_EQ(db->UpdatePackageList(db, h, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(update.data())),
              EFI_SUCCESS);
    UINTN size = 0;
    EXPECT_EQ(db->ExportPackageLists(db, h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> buffer(size);
    ASSERT_EQ(db->ExportPackageLists(db, h, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(buffer.data())),
              EFI_SUCCESS);
    ASSERT_EQ(db->RemovePackageList(db, h), EFI_SUCCESS);
    EXPECT_EQ(gHiiNotes, (std::vector<std::string>{"new:4:1", "remove:4:1", "add:4:1", "export:4:1", "remove:4:1"}));
    EXPECT_EQ(db->RemovePackageList(db, h), EFI_NOT_FOUND);
    (void)db->UnregisterPackageNotify(db, notifyHandle);
}

TEST_F(Hii, ListsByTypeAndGuidWithTheirDriverHandles)
{
    int marker = 0;
    EFI_HANDLE driver = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&driver, &VARSTORE_GUID, EFI_NATIVE_INTERFACE, &marker), EFI_SUCCESS);
    const uint8_t forms[] = {0x0E, 0xA7};
    std::vector<uint8_t> guidBody(sizeof(EFI_GUID));
    std::memcpy(guidBody.data(), &VARSTORE_GUID, sizeof(EFI_GUID));
    EFI_HII_HANDLE withForms =
        Add(CPackageListBuilder(LIST_GUID).Package(EFI_HII_PACKAGE_FORMS, forms).Build(), driver);
    EFI_HII_HANDLE withGuid =
        Add(CPackageListBuilder(OTHER_LIST_GUID).Package(EFI_HII_PACKAGE_TYPE_GUID, guidBody).Build());

    EFI_HII_HANDLE found[4] = {};
    UINTN size = sizeof(found);
    ASSERT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_FORMS, nullptr, &size, found), EFI_SUCCESS);
    EXPECT_EQ(size, sizeof(EFI_HII_HANDLE));
    EXPECT_EQ(found[0], withForms);
    size = sizeof(found);
    ASSERT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_GUID, &VARSTORE_GUID, &size, found), EFI_SUCCESS);
    EXPECT_EQ(found[0], withGuid);
    size = 0;
    EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 2 * sizeof(EFI_HII_HANDLE));
    size = sizeof(found);
    EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_ANIMATIONS, nullptr, &size, found), EFI_NOT_FOUND);

    EFI_HANDLE owner = nullptr;
    ASSERT_EQ(db->GetPackageListHandle(db, withForms, &owner), EFI_SUCCESS);
    EXPECT_EQ(owner, driver);
    std::vector<uint8_t> again = CPackageListBuilder(LIST_GUID).Build();
    EFI_HII_HANDLE duplicate = nullptr;
    EXPECT_EQ(
        db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(again.data()), driver, &duplicate),
        EFI_INVALID_PARAMETER);
}

// A driver's config access: answers with one fixed block and remembers what was routed to it.
struct FAKE_DRIVER {
    EFI_HII_CONFIG_ACCESS_PROTOCOL access;
    std::u16string header;
    std::u16string lastRoute;
};
FAKE_DRIVER* gDriver = nullptr;

EFI_STATUS EFIAPI FakeExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* request, CHAR16** progress,
                              CHAR16** results)
{
    const std::u16string answer = gDriver->header + u"&OFFSET=0&WIDTH=2&VALUE=1234";
    void* out = nullptr;
    if (gBS->AllocatePool(EfiBootServicesData, (answer.size() + 1) * 2, &out) != EFI_SUCCESS) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(out, answer.c_str(), (answer.size() + 1) * 2);
    *results = static_cast<CHAR16*>(out);
    *progress = const_cast<CHAR16*>(request == nullptr ? nullptr : request + std::u16string_view(request).size());
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* configuration, CHAR16** progress)
{
    gDriver->lastRoute = configuration;
    *progress = const_cast<CHAR16*>(configuration + gDriver->lastRoute.size());
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                               EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*)
{
    return EFI_UNSUPPORTED;
}

TEST_F(Hii, ConfigRoutingFindsTheDriverByItsPath)
{
    std::vector<uint8_t> path = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
    path.insert(path.end(), reinterpret_cast<const uint8_t*>(&VARSTORE_GUID),
                reinterpret_cast<const uint8_t*>(&VARSTORE_GUID) + sizeof(EFI_GUID));
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    FAKE_DRIVER driver{{FakeExtract, FakeRoute, FakeCallback}, SimConfigHeader(VARSTORE_GUID, u"Setup", path), {}};
    gDriver = &driver;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path.data(),
                                                     &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &driver.access, nullptr),
              EFI_SUCCESS);
    (void)Add(CPackageListBuilder(LIST_GUID).Strings("en-US", {u"x"}).Build(), handle);

    const std::u16string request = driver.header + u"&OFFSET=0&WIDTH=2";
    CHAR16* progress = nullptr;
    CHAR16* results = nullptr;
    ASSERT_EQ(routing->ExtractConfig(routing, request.c_str(), &progress, &results), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(results), driver.header + u"&OFFSET=0&WIDTH=2&VALUE=1234");
    EXPECT_EQ(*progress, 0);
    (void)gBS->FreePool(results);

    const std::u16string change = driver.header + u"&OFFSET=0&WIDTH=2&VALUE=0001";
    ASSERT_EQ(routing->RouteConfig(routing, change.c_str(), &progress), EFI_SUCCESS);
    EXPECT_EQ(driver.lastRoute, change);

    std::vector<uint8_t> elsewhere = {HARDWARE_DEVICE_PATH,           HW_PCI_DP, 6, 0, 0, 9, END_DEVICE_PATH_TYPE,
                                      END_ENTIRE_DEVICE_PATH_SUBTYPE, 4,         0};
    const std::u16string lost =
        request + u"&" + SimConfigHeader(VARSTORE_GUID, u"Setup", elsewhere) + u"&OFFSET=0&WIDTH=1";
    results = nullptr;
    EXPECT_EQ(routing->ExtractConfig(routing, lost.c_str(), &progress, &results), EFI_NOT_FOUND);
    EXPECT_EQ(progress, lost.c_str() + request.size() + 1); // at the request nobody answers
    EXPECT_EQ(results, nullptr);

    ASSERT_EQ(routing->ExportConfig(routing, &results), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(results), driver.header + u"&OFFSET=0&WIDTH=2&VALUE=1234");
    (void)gBS->FreePool(results);
}

TEST_F(Hii, BlocksTurnIntoConfigTextAndBack)
{
    const std::u16string header = SimConfigHeader(VARSTORE_GUID, u"Setup", std::vector<uint8_t>{0x7F, 0xFF, 4, 0});
    const uint8_t block[] = {0x34, 0x12, 0xAB};
    const std::u16string request = header + u"&OFFSET=0&WIDTH=2&OFFSET=2&WIDTH=1";
    CHAR16* config = nullptr;
    CHAR16* progress = nullptr;
    ASSERT_EQ(routing->BlockToConfig(routing, request.c_str(), block, sizeof(block), &config, &progress), EFI_SUCCESS);
    const std::u16string expected = header + u"&OFFSET=0&WIDTH=2&VALUE=1234&OFFSET=2&WIDTH=1&VALUE=ab";
    EXPECT_EQ(std::u16string(config), expected);

    uint8_t back[3] = {};
    UINTN size = 2;
    EXPECT_EQ(routing->ConfigToBlock(routing, config, back, &size, &progress), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);
    ASSERT_EQ(routing->ConfigToBlock(routing, config, back, &size, &progress), EFI_SUCCESS);
    EXPECT_EQ(std::memcmp(back, block, sizeof(block)), 0);
    (void)gBS->FreePool(config);

    const std::u16string beyond = header + u"&OFFSET=2&WIDTH=2";
    EXPECT_EQ(routing->BlockToConfig(routing, beyond.c_str(), block, sizeof(block), &config, &progress),
              EFI_DEVICE_ERROR);
    EXPECT_EQ(progress, beyond.c_str() + header.size() + 1);
    const std::u16string garbled = header + u"&OFFSET=zz&WIDTH=1&VALUE=00";
    EXPECT_EQ(routing->ConfigToBlock(routing, garbled.c_str(), back, &size, &progress), EFI_INVALID_PARAMETER);
}

TEST_F(Hii, GlyphsAreNarrowOrWide)
{
    EFI_HII_FONT_PROTOCOL* font = fw.Hii().Font();
    const uint64_t mark = fw.Memory().Mark();
    for (auto [c, width] : {std::pair{u'A', 8}, std::pair{u'\u4E2D', 16}}) {
        void* blt = nullptr;
        UINTN baseline = 0;
        ASSERT_EQ(font->GetGlyph(font, c, nullptr, &blt, &baseline), EFI_SUCCESS);
        auto* image = static_cast<EFI_IMAGE_OUTPUT*>(blt);
        EXPECT_EQ(image->Width, width);
        EXPECT_EQ(image->Height, 19);
        (void)gBS->FreePool(image->Bitmap);
        (void)gBS->FreePool(image);
    }
    EXPECT_TRUE(fw.Memory().LiveBlocksSince(mark).empty());
}

} // namespace
