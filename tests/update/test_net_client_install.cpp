#include "update/net/net_client_install.h"

#include <gtest/gtest.h>

#include "efi_globals.h"
#include "tests/simulator/network_udp4.h"
#include "tests/simulator/simulated_firmware.h"
#include "update/net/net_client_settings.h"

namespace {

TEST(NetClientInstall, PutsTheFiveProtocolsOnOneHandleAndKeepsThemOnASecondCall)
{
    CSimulatedFirmware fw;
    ASSERT_EQ(InstallNetClientProtocols(), EFI_SUCCESS);
    ASSERT_NE(gNetClientHandle, nullptr);
    const EFI_HANDLE handle = gNetClientHandle;
    const NET_CLIENT_INTERFACES first = gNetClient;

    for (const EFI_GUID* guid : {&VEXA_CABLE_PROTOCOL_GUID, &VEXA_PPPOE_PROTOCOL_GUID, &VEXA_DNS_PROTOCOL_GUID,
                                 &VEXA_HTTP_PROTOCOL_GUID, &VEXA_DOWNLOAD_PROTOCOL_GUID}) {
        EXPECT_NE(fw.Protocols().Get(handle, *guid), nullptr) << SimGuidText(*guid);
        const auto opens = fw.Protocols().OpensOf(handle, *guid);
        EXPECT_EQ(opens.size(), 1u) << SimGuidText(*guid);
    }
    ASSERT_NE(first.dns, nullptr);
    EXPECT_EQ(first.dns->ImageHandle, gImageHandle);
    EXPECT_EQ(first.dns->Handle, handle);
    EXPECT_EQ(first.pppoe->Handle, handle);
    EXPECT_EQ(first.http->Handle, handle);
    EXPECT_EQ(first.cable->ImageHandle, gImageHandle);
    EXPECT_EQ(std::u16string(first.download->FileName), u"\\Download.zip");

    EXPECT_TRUE(EFI_ERROR(InstallNetClientProtocols()));
    EXPECT_EQ(gNetClientHandle, handle);
    EXPECT_EQ(gNetClient.dns, first.dns);
    EXPECT_EQ(gNetClient.download, first.download);
    EXPECT_EQ(gNetClient.cable, first.cable);
}

TEST(NetClientInstall, TheResolverAnswersThroughItsInterface)
{
    CSimulatedFirmware fw;
    CSimUdp4Network net;
    ASSERT_EQ(InstallNetClientProtocols(), EFI_SUCCESS);
    gNetClientAddresses = {gNetClientSettings.fallbackResolver, {{192, 0, 2, 10}}, {}};
    VEXA_DNS_PROTOCOL* dns = gNetClient.dns;

    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    ASSERT_EQ(dns->DNSDeviceHandle(dns, &count, &handles), EFI_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(handles[0], net.Device());
    (void)gBS->FreePool(handles);

    void* object = nullptr;
    EFI_IPv4_ADDRESS mask = {{255, 255, 255, 0}};
    ASSERT_EQ(dns->DNSInit(dns, &object, &mask), EFI_SUCCESS);
    ASSERT_EQ(dns->DNSConnect(dns, net.Device(), nullptr, object), EFI_SUCCESS);
    EXPECT_EQ(dns->GetIPbyName(dns, object, gNetClientSettings.updateHost), EFI_TIMEOUT);
    ASSERT_EQ(net.Sent().size(), 1u);
    EXPECT_EQ(net.Sent()[0].destination, (std::array<UINT8, 4>{192, 0, 2, 53}));
    (void)gBS->FreePool(object);
}

TEST(NetClientInstall, MembersRefuseWhatTheyCannotServeYet)
{
    CSimulatedFirmware fw;
    ASSERT_EQ(InstallNetClientProtocols(), EFI_SUCCESS);
    void* session = nullptr;
    // No device, no PPPoE service.
    EXPECT_EQ(gNetClient.pppoe->PPPOEInit(gNetClient.pppoe, nullptr, &session, nullptr), EFI_ABORTED);
    // Before the front end stores its HTTP object there is nothing to download over.
    void* data = nullptr;
    UINT64 size = 0;
    EXPECT_EQ(
        gNetClient.download->Download_File(gNetClient.download, "update.example.com", "/a.zip", 1, 0, &data, &size),
        EFI_NOT_READY);
    EXPECT_EQ(gNetClient.cable->CableStop(gNetClient.cable), EFI_SUCCESS);
    UINT64 total = 1;
    UINT64 received = 1;
    EXPECT_EQ(gNetClient.download->GetDownloadProgress(gNetClient.download, &total, &received), EFI_SUCCESS);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(received, 0u);
}

} // namespace
