// The online update's pages inside the flash utility: the choice between a USB stick and the
// update server, and the network page, whose five panels (connection type, PPPoE account,
// fixed addresses, the latest firmware, the result) are shown one at a time. A choice needs
// two activations: the first arms it, the second (or "Next") carries it out. The downloaded
// capsule goes through the flash utility's own steps.
#pragma once

#include <string>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

enum ONLINE_PAGE_TAG : UINT32 {
    METHOD_TAG_ROOT = 0xab025,
    METHOD_TAG_VIA_STORAGE = 0xab02d,
    METHOD_TAG_VIA_INTERNET = 0xab02f,
    METHOD_TAG_NEXT = 0xab030,
    NETWORK_TAG_ROOT = 0xab032,
    NETWORK_TAG_CONNECTION_PANEL = 0xab035,
    NETWORK_TAG_DHCP = 0xab03a,
    NETWORK_TAG_PPPOE = 0xab03b,
    NETWORK_TAG_FIXED = 0xab03c,
    NETWORK_TAG_CONNECTION_NEXT = 0xab03d,
    NETWORK_TAG_PPPOE_PANEL = 0xab03f,
    NETWORK_TAG_ACCOUNT = 0xab044,
    NETWORK_TAG_PASSWORD = 0xab046,
    NETWORK_TAG_FIXED_PANEL = 0xab049,
    NETWORK_TAG_FIRST_OCTET = 0xab04e,
    NETWORK_TAG_LATEST_PANEL = 0xab071,
    NETWORK_TAG_LATEST_NAME = 0xab075,
    NETWORK_TAG_DOWNLOADING = 0xab077,
    NETWORK_TAG_DOWNLOAD_OK = 0xab078,
    NETWORK_TAG_RESULT_PANEL = 0xab07a,
    NETWORK_TAG_RESULT_FIRST = 0xab07b,
    NETWORK_TAG_RESULT_SECOND = 0xab07c,
    NETWORK_TAG_RESULT_OK = 0xab07d,
};

// Panels and nodes are addressed by their node ids: tag + this.
inline constexpr UINT32 NODE_ID_OFFSET = 0x800;

// Both go back to the page shown when they were first opened (the flash utility's).
// Shown by the flash utility when the board offers the online update.
EFI_STATUS ShowUpdateMethodPage();
// The flash page's online button and the internet method.
void OpenNetworkPage();
// Takes both pages down when the flash utility ends, before its own page goes.
void EndOnlineUpdatePages();

void OnUpdateViaStorage(GUI_NODE_DATA* data, void* argument);
void OnUpdateViaInternet(GUI_NODE_DATA* data, void* argument);
void OnUpdateMethodNext(GUI_NODE_DATA* data, void* argument);
void OnConnectDhcp(GUI_NODE_DATA* data, void* argument);
void OnConnectPppoe(GUI_NODE_DATA* data, void* argument);
void OnConnectFixedIp(GUI_NODE_DATA* data, void* argument);
void OnConnectionTypeNext(GUI_NODE_DATA* data, void* argument);
void OnConnectionSettingsBack(GUI_NODE_DATA* data, void* argument);
void OnConnectionSettingsOk(GUI_NODE_DATA* data, void* argument);
void OnNetworkCancel(GUI_NODE_DATA* data, void* argument);
void OnNetworkResultOk(GUI_NODE_DATA* data, void* argument);
void DownloadAndFlashCapsule(GUI_NODE_DATA* data, void* argument);

// Ends on the result panel with the kind's texts; kinds 1-3 take the client down.
void ShowNetworkResult(UINT8 kind);
// Makes one panel the visible one, with the focus on the node (an id; 0 for none).
void ShowNetworkPanel(UINT32 panelId, UINT32 focusId);
void HideNetworkPanel(UINT32 panelId);

// What the pages show, for those that look at them.
GUI_NODE* OnlinePageNode(UINT32 tag);
UINT32 VisibleNetworkPanel();
const std::u16string& NetworkNodeText(UINT32 tag);
bool NetworkLineShown(UINT32 tag);
