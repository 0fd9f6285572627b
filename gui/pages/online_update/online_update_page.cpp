/*
 * Builds the online update's two pages and carries the user from choosing a method to flashing a
 * downloaded capsule. The network page is one tree of five panels; gPages.VisiblePanel names the
 * one that has widgets, and RefreshNetworkPage brings the screen into line with gPages. Button
 * handlers change that state and call ConnectAndOffer, which brings the network up and offers the
 * release that DownloadAndFlashCapsule then fetches and hands to the flash steps. Edit boxes work
 * on buffers inside gOnlineUpdate, so these must be bound after a page is built and unbound before
 * it is freed.
 */
#include "gui/pages/online_update/online_update_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/flash/flash_page.h"
#include "gui/pages/online_update/upcalls.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/value_text.h"
#include "resources/string_ids.h"
#include "update/flash/flash_update.h"
#include "update/net/net_client_install.h"
#include "update/online/online_update.h"
#include "vendor/firmware_update.h"
#include "vendor/post_services.h"

namespace {

constexpr UINT8 BOX_OK = 1;
constexpr UINT8 BOX_YES_NO = 3;
// The message box reports the pressed button by index; with BOX_YES_NO the first one is the
// consent.
constexpr UINT8 BOX_FIRST_BUTTON = 0;
constexpr UINTN MESSAGE_CHARS = 256;
constexpr UINT32 VALUE_KIND_TEXT = 105;
constexpr UINT32 VALUE_KIND_PASSWORD = 114;
constexpr UINT32 VALUE_KIND_OCTET = 111;
constexpr UINT32 EDIT_KIND_TEXT = 201;
constexpr UINT32 EDIT_KIND_OCTET = 111;
constexpr UINT32 ROW_KIND_ANIMATED_ROOT = 0x10100;
constexpr UINT32 ROW_KIND_ACCOUNT = 0x10039;
constexpr UINT32 ROW_KIND_PASSWORD = 0x1003a;
constexpr UINT32 ROW_KIND_FIRST_OCTET = 0x1003b;
// The three commands of ShowProgressBox: a box is opened once, updated as the transfer moves and
// closed at the end.
constexpr UINT8 PROGRESS_OPEN = 1;
constexpr UINT8 PROGRESS_UPDATE = 2;
constexpr UINT8 PROGRESS_CLOSE = 3;
constexpr UINT64 PROGRESS_PERIOD = 1'000'000; // 0.1 s

// Nodes of the flash utility's page that the online update looks at.

enum METHOD_STATE : UINT8 {
    // The method pressed once and waiting for a second press or for Next.
    METHOD_NONE = 0,
    METHOD_STORAGE = 1,
    METHOD_INTERNET = 2
};

uint64_t H(NODE_HANDLER handler)
{
    return HandlerWord(handler);
}

// Tables and gPages speak of tags, while FindNodeById and the panel functions take node ids; this
// is the one step from a tag to its id. Passing a tag where an id is expected finds the wrong node
// or none.
constexpr UINT32 N(UINT32 tag)
{
    return tag + NODE_ID_OFFSET;
}

// clang-format off
constexpr uint32_t METHOD_RECORD_COUNT = 11;
// The parent column holds a tag, with 0 for the root. The empty last record ends the table and is
// not counted in METHOD_RECORD_COUNT, hence the + 1 here and in the copy in ONLINE_PAGES.
const LAYOUT_RECORD METHOD_RECORDS[METHOD_RECORD_COUNT + 1] = {
    //  handler                  text                      kind             node type            parent   tag      node id
    {0,                        0,                        0,               NODE_ANIMATED_PAGE,  0,       0xab025, N(0xab025)},
    {0,                        0,                        0,               NODE_DUAL_PANE_ITEM, 0xab025, 0xab027, N(0xab027)},
    {0,                        0,                        0,               NODE_PAGE,           0xab025, 0xab028, N(0xab028)},
    {0,                        STR_ONLINE_TITLE,         VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xab028, 0xab029, N(0xab029)},
    {0,                        STR_ONLINE_METHOD_PROMPT, VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xab028, 0xab02a, N(0xab02a)},
    {0,                        0,                        0,               NODE_GLOW_PANEL,     0xab028, 0xab02b, N(0xab02b)},
    {0,                        0,                        0,               NODE_PAGE,           0xab028, 0xab02c, N(0xab02c)},
    {H(OnUpdateViaStorage),    STR_ONLINE_VIA_STORAGE,   0,               NODE_BUTTON,         0xab02c, 0xab02d, N(0xab02d)},
    {0,                        0,                        0,               NODE_DUAL_PANE_ITEM, 0xab02c, 0xab02e, N(0xab02e)},
    {H(OnUpdateViaInternet),   STR_ONLINE_VIA_INTERNET,  0,               NODE_BUTTON,         0xab02c, 0xab02f, N(0xab02f)},
    {H(OnUpdateMethodNext),    STR_ONLINE_NEXT,          0,               NODE_BUTTON,         0xab028, 0xab030, N(0xab030)},
    {},
};

// Marks the buttons as action rows; a button added to the records needs its tag here too to get
// the same row kind.
constexpr SPECIAL_TAG METHOD_KINDS[] = {
    {0xab02d, ROW_KIND_ACTION}, {0xab02f, ROW_KIND_ACTION}, {0xab030, ROW_KIND_ACTION},
};

// Sets position and size but does not end the node's run of styles, unlike the macros below. A
// bare use must be followed by EndRun for the same id, after any further styles.
#define ONLINE_BOX(id, x, y, w, h)                                                                 \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),           \
        Style(id, ATTRIBUTE_HEIGHT, h)
#define ONLINE_TEXT(id, x, y, w, h, colour) ONLINE_BOX(id, x, y, w, h), Style(id, ATTRIBUTE_TEXT_COLOUR, colour), EndRun(id)
// Buttons in the look of the dialogs' buttons: a dark box, filled with the accent while focused.
#define ONLINE_BUTTON(id, x, y, w, h)                                                              \
    ONLINE_BOX(id, x, y, w, h), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w),                    \
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(id, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 1), \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT), \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)
// Edit fields: a dark field that lights up while focused.
#define ONLINE_FIELD(id, x, y, w, h)                                                               \
    ONLINE_BOX(id, x, y, w, h), Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),                   \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE), EndRun(id)
// The panel sizes are centred by hand: a 500 x 300 panel sits at (1024 - 500) / 2 = 262 and (768 -
// 300) / 2 = 234. Positions of the nodes within a panel count from its corner.
#define ONLINE_PANEL(id, x, y, w, h) ONLINE_BOX(id, x, y, w, h), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(id)

// A dialog in the middle of the 1024 x 768 screen over the backdrop.
constexpr STYLE_PROPERTY METHOD_STYLES[] = {
    ONLINE_BOX(N(0xab025), 0, 0, 1024, 768), Style(N(0xab025), ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(N(0xab025)),
    ONLINE_PANEL(N(0xab028), 262, 234, 500, 300),
    ONLINE_TEXT(N(0xab029), 24, 16, 452, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab02a), 24, 60, 452, 28, PALETTE_TEXT),
    ONLINE_BOX(N(0xab02b), 24, 100, 452, 2), EndRun(N(0xab02b)),
    ONLINE_BOX(N(0xab02c), 24, 130, 452, 60), EndRun(N(0xab02c)),
    ONLINE_BUTTON(N(0xab02d), 0, 10, 210, 40),
    ONLINE_BUTTON(N(0xab02f), 242, 10, 210, 40),
    ONLINE_BUTTON(N(0xab030), 356, 240, 120, 36),
    {},
};

// Must equal the number of records without the empty last one; the build and the size of the copy
// both depend on it.
constexpr uint32_t NETWORK_RECORD_COUNT = 74;
// All five panels hang from the root 0xab032. In the fixed-address panel the octet boxes lie two
// tags apart with the dots between them, and each line starts eight tags after the one before.
// EditBindings computes its tags from that spacing, so new nodes must not be numbered into it.
const LAYOUT_RECORD NETWORK_RECORDS[NETWORK_RECORD_COUNT + 1] = {
    //  handler                        text                          kind                 node type            parent   tag
    {0,                              0,                            0,                   NODE_ANIMATED_PAGE,  0,       0xab032, N(0xab032)},
    {0,                              0,                            0,                   NODE_DUAL_PANE_ITEM, 0xab032, 0xab033, N(0xab033)},
    {0,                              0,                            0,                   NODE_DUAL_PANE_ITEM, 0xab032, 0xab034, N(0xab034)},
    // The connection type.
    {0,                              0,                            0,                   NODE_PAGE,           0xab032, 0xab035, N(0xab035)},
    {0,                              STR_ONLINE_CONNECTION_TITLE,  VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab035, 0xab036, N(0xab036)},
    {0,                              STR_ONLINE_CONNECTION_PROMPT, VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab035, 0xab037, N(0xab037)},
    {0,                              0,                            0,                   NODE_GLOW_PANEL,     0xab035, 0xab038, N(0xab038)},
    {0,                              0,                            0,                   NODE_PAGE,           0xab035, 0xab039, N(0xab039)},
    {H(OnConnectDhcp),               STR_ONLINE_DHCP,              0,                   NODE_BUTTON,         0xab039, 0xab03a, N(0xab03a)},
    {H(OnConnectPppoe),              STR_ONLINE_PPPOE,             0,                   NODE_BUTTON,         0xab039, 0xab03b, N(0xab03b)},
    {H(OnConnectFixedIp),            STR_ONLINE_FIXED,             0,                   NODE_BUTTON,         0xab039, 0xab03c, N(0xab03c)},
    {H(OnConnectionTypeNext),        STR_ONLINE_NEXT,              0,                   NODE_BUTTON,         0xab035, 0xab03d, N(0xab03d)},
    {H(OnNetworkCancel),             STR_ONLINE_CANCEL,            0,                   NODE_BUTTON,         0xab035, 0xab03e, N(0xab03e)},
    // The PPPoE account.
    {0,                              0,                            0,                   NODE_PAGE,           0xab032, 0xab03f, N(0xab03f)},
    {0,                              STR_ONLINE_PPPOE_TITLE,       VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab03f, 0xab040, N(0xab040)},
    {0,                              STR_ONLINE_PPPOE_PROMPT,      VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab03f, 0xab041, N(0xab041)},
    {0,                              0,                            0,                   NODE_GLOW_PANEL,     0xab03f, 0xab042, N(0xab042)},
    {0,                              STR_ONLINE_ACCOUNT,           VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab03f, 0xab043, N(0xab043)},
    {0,                              0,                            VALUE_KIND_TEXT,     NODE_EDIT_BOX,       0xab03f, 0xab044, N(0xab044)},
    {0,                              STR_ONLINE_PASSWORD,          VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab03f, 0xab045, N(0xab045)},
    {0,                              0,                            VALUE_KIND_PASSWORD, NODE_EDIT_BOX,       0xab03f, 0xab046, N(0xab046)},
    {H(OnConnectionSettingsBack),    STR_ONLINE_BACK,              0,                   NODE_BUTTON,         0xab03f, 0xab047, N(0xab047)},
    {H(OnConnectionSettingsOk),      STR_ONLINE_OK,                0,                   NODE_BUTTON,         0xab03f, 0xab048, N(0xab048)},
    // The fixed addresses: four lines of a label and four octets.
    {0,                              0,                            0,                   NODE_PAGE,           0xab032, 0xab049, N(0xab049)},
    {0,                              STR_ONLINE_FIXED_TITLE,       VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab04a, N(0xab04a)},
    {0,                              STR_ONLINE_FIXED_PROMPT,      VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab04b, N(0xab04b)},
    {0,                              0,                            0,                   NODE_GLOW_PANEL,     0xab049, 0xab04c, N(0xab04c)},
    {0,                              STR_ONLINE_STATION,           VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab04d, N(0xab04d)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab04e, N(0xab04e)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab04f, N(0xab04f)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab050, N(0xab050)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab051, N(0xab051)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab052, N(0xab052)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab053, N(0xab053)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab054, N(0xab054)},
    {0,                              STR_ONLINE_MASK,              VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab055, N(0xab055)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab056, N(0xab056)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab057, N(0xab057)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab058, N(0xab058)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab059, N(0xab059)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab05a, N(0xab05a)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab05b, N(0xab05b)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab05c, N(0xab05c)},
    {0,                              STR_ONLINE_GATEWAY,           VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab05d, N(0xab05d)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab05e, N(0xab05e)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab05f, N(0xab05f)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab060, N(0xab060)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab061, N(0xab061)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab062, N(0xab062)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab063, N(0xab063)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab064, N(0xab064)},
    {0,                              STR_ONLINE_DNS,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab065, N(0xab065)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab066, N(0xab066)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab067, N(0xab067)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab068, N(0xab068)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab069, N(0xab069)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab06a, N(0xab06a)},
    {0,                              STR_ONLINE_DOT,               VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab049, 0xab06b, N(0xab06b)},
    {0,                              0,                            VALUE_KIND_OCTET,    NODE_EDIT_BOX,       0xab049, 0xab06c, N(0xab06c)},
    {H(OnConnectionSettingsBack),    STR_ONLINE_BACK,              0,                   NODE_BUTTON,         0xab049, 0xab06f, N(0xab06f)},
    {H(OnConnectionSettingsOk),      STR_ONLINE_OK,                0,                   NODE_BUTTON,         0xab049, 0xab070, N(0xab070)},
    // The latest firmware.
    {0,                              0,                            0,                   NODE_PAGE,           0xab032, 0xab071, N(0xab071)},
    {0,                              0,                            0,                   NODE_DUAL_PANE_ITEM, 0xab071, 0xab072, N(0xab072)},
    {0,                              STR_ONLINE_NOTE,              VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab071, 0xab073, N(0xab073)},
    {0,                              STR_ONLINE_LATEST,            VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab071, 0xab074, N(0xab074)},
    {0,                              STR_ONLINE_LATEST_NAME,       VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab071, 0xab075, N(0xab075)},
    {0,                              STR_ONLINE_DOWNLOAD_QUESTION, VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab071, 0xab076, N(0xab076)},
    {0,                              STR_ONLINE_DOWNLOADING,       VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab071, 0xab077, N(0xab077)},
    {H(DownloadAndFlashCapsule),     STR_ONLINE_DOWNLOAD_OK,       0,                   NODE_BUTTON,         0xab071, 0xab078, N(0xab078)},
    {H(OnNetworkCancel),             STR_ONLINE_CANCEL,            0,                   NODE_BUTTON,         0xab071, 0xab079, N(0xab079)},
    // The result.
    {0,                              0,                            0,                   NODE_PAGE,           0xab032, 0xab07a, N(0xab07a)},
    {0,                              STR_ONLINE_RESULT_FIRST,      VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab07a, 0xab07b, N(0xab07b)},
    {0,                              STR_ONLINE_RESULT_SECOND,     VALUE_KIND_TEXT,     NODE_TEXT_ITEM,      0xab07a, 0xab07c, N(0xab07c)},
    {H(OnNetworkResultOk),           STR_ONLINE_OK,                0,                   NODE_BUTTON,         0xab07a, 0xab07d, N(0xab07d)},
    {},
};

// The sixteen octet boxes get consecutive row kinds in reading order, line by line.
constexpr SPECIAL_TAG NETWORK_KINDS[] = {
    {0xab03a, ROW_KIND_ACTION}, {0xab03b, ROW_KIND_ACTION}, {0xab03c, ROW_KIND_ACTION}, {0xab03d, ROW_KIND_ACTION},
    {0xab03e, ROW_KIND_ACTION}, {0xab044, ROW_KIND_ACCOUNT}, {0xab046, ROW_KIND_PASSWORD},
    {0xab047, ROW_KIND_ACTION}, {0xab048, ROW_KIND_ACTION}, {0xab06f, ROW_KIND_ACTION}, {0xab070, ROW_KIND_ACTION},
    {0xab078, ROW_KIND_ACTION}, {0xab079, ROW_KIND_ACTION}, {0xab07d, ROW_KIND_ACTION},
    {0xab04e, 0x1003b}, {0xab050, 0x1003c}, {0xab052, 0x1003d}, {0xab054, 0x1003e},
    {0xab056, 0x1003f}, {0xab058, 0x10040}, {0xab05a, 0x10041}, {0xab05c, 0x10042},
    {0xab05e, 0x10043}, {0xab060, 0x10044}, {0xab062, 0x10045}, {0xab064, 0x10046},
    {0xab066, 0x10047}, {0xab068, 0x10048}, {0xab06a, 0x10049}, {0xab06c, 0x1004a},
};

// One address line from the label's tag and the first box's tag: boxes at first, + 2, + 4 and + 6,
// dots at the odd steps. With first 0xab04e the boxes are 0xab04e, 0xab050, 0xab052 and 0xab054.
// Columns repeat every 64 pixels: 250, 314, 378, 442.
#define ONLINE_OCTET_LINE(label, first, y)                                                          \
    ONLINE_TEXT(N(label), 24, y, 220, 28, PALETTE_TEXT),                                            \
    ONLINE_FIELD(N(first), 250, y, 50, 28), ONLINE_TEXT(N(first + 1), 302, y, 10, 28, PALETTE_TEXT), \
    ONLINE_FIELD(N(first + 2), 314, y, 50, 28), ONLINE_TEXT(N(first + 3), 366, y, 10, 28, PALETTE_TEXT), \
    ONLINE_FIELD(N(first + 4), 378, y, 50, 28), ONLINE_TEXT(N(first + 5), 430, y, 10, 28, PALETTE_TEXT), \
    ONLINE_FIELD(N(first + 6), 442, y, 50, 28)

// Every panel is the same dialog in the middle of the screen; only one is shown at a time.
constexpr STYLE_PROPERTY NETWORK_STYLES[] = {
    ONLINE_BOX(N(0xab032), 0, 0, 1024, 768), Style(N(0xab032), ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(N(0xab032)),
    ONLINE_PANEL(N(0xab035), 232, 184, 560, 400),
    ONLINE_TEXT(N(0xab036), 24, 16, 512, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab037), 24, 60, 512, 28, PALETTE_TEXT),
    ONLINE_BOX(N(0xab038), 24, 100, 512, 2), EndRun(N(0xab038)),
    ONLINE_BOX(N(0xab039), 24, 130, 512, 60), EndRun(N(0xab039)),
    ONLINE_BUTTON(N(0xab03a), 0, 10, 160, 40),
    ONLINE_BUTTON(N(0xab03b), 176, 10, 160, 40),
    ONLINE_BUTTON(N(0xab03c), 352, 10, 160, 40),
    ONLINE_BUTTON(N(0xab03d), 280, 340, 120, 36),
    ONLINE_BUTTON(N(0xab03e), 416, 340, 120, 36),
    ONLINE_PANEL(N(0xab03f), 232, 184, 560, 400),
    ONLINE_TEXT(N(0xab040), 24, 16, 512, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab041), 24, 60, 512, 28, PALETTE_TEXT),
    ONLINE_BOX(N(0xab042), 24, 100, 512, 2), EndRun(N(0xab042)),
    ONLINE_TEXT(N(0xab043), 24, 140, 140, 28, PALETTE_TEXT),
    ONLINE_FIELD(N(0xab044), 170, 140, 366, 28),
    ONLINE_TEXT(N(0xab045), 24, 190, 140, 28, PALETTE_TEXT),
    ONLINE_FIELD(N(0xab046), 170, 190, 366, 28),
    ONLINE_BUTTON(N(0xab047), 280, 340, 120, 36),
    ONLINE_BUTTON(N(0xab048), 416, 340, 120, 36),
    ONLINE_PANEL(N(0xab049), 232, 184, 560, 400),
    ONLINE_TEXT(N(0xab04a), 24, 16, 512, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab04b), 24, 60, 512, 28, PALETTE_TEXT),
    ONLINE_BOX(N(0xab04c), 24, 100, 512, 2), EndRun(N(0xab04c)),
    ONLINE_OCTET_LINE(0xab04d, 0xab04e, 130),
    ONLINE_OCTET_LINE(0xab055, 0xab056, 180),
    ONLINE_OCTET_LINE(0xab05d, 0xab05e, 230),
    ONLINE_OCTET_LINE(0xab065, 0xab066, 280),
    ONLINE_BUTTON(N(0xab06f), 280, 340, 120, 36),
    ONLINE_BUTTON(N(0xab070), 416, 340, 120, 36),
    ONLINE_PANEL(N(0xab071), 232, 184, 560, 400),
    ONLINE_TEXT(N(0xab073), 24, 16, 512, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab074), 24, 70, 512, 28, PALETTE_TEXT),
    ONLINE_TEXT(N(0xab075), 24, 104, 512, 28, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab076), 24, 150, 512, 60, PALETTE_TEXT),
    ONLINE_TEXT(N(0xab077), 24, 240, 512, 28, PALETTE_SECONDARY_TEXT),
    ONLINE_BUTTON(N(0xab078), 280, 340, 120, 36),
    ONLINE_BUTTON(N(0xab079), 416, 340, 120, 36),
    ONLINE_PANEL(N(0xab07a), 232, 184, 560, 400),
    ONLINE_TEXT(N(0xab07b), 24, 100, 512, 30, PALETTE_ACCENT),
    ONLINE_TEXT(N(0xab07c), 24, 150, 512, 60, PALETTE_TEXT),
    ONLINE_BUTTON(N(0xab07d), 416, 340, 120, 36),
    {},
};
#undef ONLINE_OCTET_LINE
#undef ONLINE_PANEL
#undef ONLINE_FIELD
#undef ONLINE_BUTTON
#undef ONLINE_TEXT
#undef ONLINE_BOX
// clang-format on

constexpr UINT32 PANELS[] = {NETWORK_TAG_CONNECTION_PANEL, NETWORK_TAG_PPPOE_PANEL, NETWORK_TAG_FIXED_PANEL,
                             NETWORK_TAG_LATEST_PANEL, NETWORK_TAG_RESULT_PANEL};

// A text set at run time, remembered by tag so that it can be put back after widgets were rebuilt.
struct NODE_TEXT {
    UINT32 Tag;
    std::u16string Text;
};

// The whole state of the online pages. The node pointers are owned here and go through FreePage,
// except ReturnPage, which belongs to the flash utility and is never freed here.
struct ONLINE_PAGES {
    GUI_NODE* ReturnPage = nullptr; // the flash utility's page, shown when the online pages end
    GUI_NODE* MethodPage = nullptr;
    GUI_NODE* NetworkPage = nullptr;
    // Writable copies of the constant tables; BuildFromRecords fills them anew for each build and
    // builds the page from them.
    LAYOUT_RECORD MethodRecords[METHOD_RECORD_COUNT + 1] = {};
    LAYOUT_RECORD NetworkRecords[NETWORK_RECORD_COUNT + 1] = {};
    UINT8 MethodState = METHOD_NONE;
    // The connection type pressed once, waiting for its second press.
    UINT64 ArmedConnection = CONNECTION_NONE;
    UINT32 VisiblePanel = 0; // a tag
    // Whether the "downloading" line of the latest-firmware panel has widgets; it is off except
    // during a transfer.
    bool DownloadingShown = false;
    // At most one entry per tag; emptied when the network page is rebuilt.
    std::vector<NODE_TEXT> Texts;
    // The progress box while the download runs.
    EFI_EVENT ProgressTimer = nullptr;
    // Set while the progress box is open, and used as the mark for that.
    ZUL_POST_SERVICES_PROTOCOL* Services = nullptr;
    void* ProgressBox = nullptr;
    // The percentage last drawn, so that the timer can skip redraws that change nothing.
    UINT64 Percent = 0;
};
ONLINE_PAGES gPages;

std::u16string EngineString(EFI_STRING_ID id)
{
    return GetHiiText(ENGINE_PACKAGE_LIST, id);
}

// Looked up at each use; null when the service is absent, which callers treat as "no box can be
// shown".
ZUL_POST_SERVICES_PROTOCOL* PostServices()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return nullptr;
    }
    return static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
}

// The selection: 0 for the first button, 255 when no box could be shown.
UINT8 AskUser(const std::u16string& title, const std::u16string& text, UINT8 kind)
{
    ZUL_POST_SERVICES_PROTOCOL* services = PostServices();
    // Named on the debug console as the flash utility's own boxes are.
    std::string line = "flash: message ";
    for (const char16_t c : text) {
        // Anything outside printable ASCII becomes a space, so a text with line breaks stays on
        // one console line.
        line.push_back(c >= 0x20 && c < 0x7F ? char(c) : ' ');
    }
    DebugConsoleLine(line);
    // Starts as "no answer", which matches none of the buttons that callers compare with.
    UINT8 selection = 0xFF;
    if (services == nullptr || EFI_ERROR(services->ShowPostMessageBox(title.c_str(), text.c_str(), kind, &selection))) {
        return 0xFF;
    }
    return selection;
}

// A box that could not be shown counts as a refusal, so the network stack is not switched on
// without a yes.
bool AskEnableNetworkStack()
{
    return AskUser(EngineString(STR_ONLINE_ENABLE_TITLE), EngineString(STR_ONLINE_ENABLE_QUESTION), BOX_YES_NO) ==
           BOX_FIRST_BUTTON;
}

std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; text != nullptr && *text != 0; ++text) {
        // The cast to UINT8 keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, not 0xFFE9 by
        // sign extension. A null text gives an empty string.
        wide.push_back(CHAR16(UINT8(*text)));
    }
    return wide;
}

// The run-time text of a node, kept in the string slot of every language too, so that a
// change of language keeps it.
void SetNetworkNodeText(EFI_STRING_ID id, const std::u16string& text, UINT32 tag)
{
    // An id of 0 means that the node has no string slot. The text is passed as an argument to
    // "%s", so a percent sign in it is not taken for a format.
    if (id != 0) {
        (void)HiiSetStringAllLanguages(gEngineHiiHandle, id, u"%s", text.c_str());
    }
    // Replacing an existing entry keeps one text per tag; otherwise a refresh would apply an old
    // text and a new one in turn.
    bool found = false;
    for (NODE_TEXT& entry : gPages.Texts) {
        if (entry.Tag == tag) {
            entry.Text = text;
            found = true;
        }
    }
    if (!found) {
        gPages.Texts.push_back({tag, text});
    }
    ApplyNodeText(OnlinePageNode(tag), text);
}

// The flash page's online button follows the network's state, in every language and in the
// flash page's own record of its texts.
void SetOnlineButton(bool online)
{
    const std::u16string text = EngineString(online ? STR_FLASH_ONLINE_ONLINE : STR_FLASH_ONLINE_OFFLINE);
    (void)HiiSetStringAllLanguages(gEngineHiiHandle, STR_FLASH_ONLINE_BUTTON, u"%s", text.c_str());
    SetFlashPageNodeText(FLASH_TAG_ONLINE_BUTTON, text);
}

// Gives the node data that ShowPage takes as its focus, or null when there is no page or no node
// with this tag; callers use tag 0 for no particular focus.
const GUI_NODE_DATA* FocusData(GUI_NODE* root, UINT32 tag)
{
    GUI_NODE* node = root == nullptr ? nullptr : FindNodeById(root, tag + NODE_ID_OFFSET);
    return node != nullptr ? node->Data : nullptr;
}

void RecreateWidgets(GUI_NODE* node)
{
    // Acts only on a node that lost its widgets while its parent still has them, since new widgets
    // need a parent to hang from. For a node that still has its widgets it does nothing.
    if (node == nullptr || node->Widget != nullptr || node->Parent == nullptr || node->Parent->Widget == nullptr) {
        return;
    }
    CreateNodeWidgets(node);
    BindNodeTree(node, 1);
    BindNodeTree(node, 2);
}

void PrepareEditBoxes(GUI_NODE* root);

// Typed credentials leave no copy behind.
void WipeBytes(void* bytes, size_t size)
{
    // Writing through a volatile pointer keeps the compiler from dropping the stores to memory
    // that is about to be released.
    volatile UINT8* wipe = static_cast<UINT8*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        wipe[i] = 0;
    }
}

// The page with only the visible panel's widgets, and the texts set at run time.
void RefreshNetworkPage(UINT32 focusTag)
{
    GUI_NODE* root = gPages.NetworkPage;
    if (root == nullptr) {
        return;
    }
    // A panel hidden before lost its widgets; on a page that stands they come back here.
    if (root->Widget != nullptr) {
        // The panel comes first, because the downloading line lies inside it and needs the panel's
        // widget as its parent. When the panel is already standing, just the line is rebuilt.
        RecreateWidgets(FindNodeById(root, N(gPages.VisiblePanel)));
        if (gPages.DownloadingShown) {
            RecreateWidgets(FindNodeById(root, N(NETWORK_TAG_DOWNLOADING)));
        }
    }
    // Showing the page covers the whole tree, so the unwanted panels are removed afterwards, not
    // before.
    ShowPage(root, FocusData(root, focusTag));
    // The table texts go in first; the run-time texts applied further down must come later, or the
    // table texts would replace them.
    FillTemplateTexts(root);
    for (const UINT32 panel : PANELS) {
        // Hiding destroys a panel's widgets but leaves its nodes, which is why a later refresh can
        // bring it back.
        if (panel != gPages.VisiblePanel) {
            HideNetworkPanel(panel + NODE_ID_OFFSET);
        }
    }
    if (!gPages.DownloadingShown) {
        GUI_NODE* line = FindNodeById(root, N(NETWORK_TAG_DOWNLOADING));
        if (line != nullptr) {
            DestroyNodeWidgets(line);
        }
    }
    for (const NODE_TEXT& entry : gPages.Texts) {
        ApplyNodeText(OnlinePageNode(entry.Tag), entry.Text);
    }
    // Comes last, when the edit boxes of the visible panel exist; boxes that were just created
    // have neither limits nor a value yet.
    PrepareEditBoxes(root);
}

void ShowFlashUtilityPage()
{
    // Without a remembered page there is nothing to return to, and the call does nothing.
    if (gPages.ReturnPage == nullptr) {
        return;
    }
    ShowFlashPageAgain();
}

// Lets the modal loop run a single pass so that pending changes reach the screen before a long
// operation begins. Both flags are put back, because this runs from handlers of a loop that is
// itself using them.
void RunOnePass(bool lockInput)
{
    const bool single = gModalSinglePass;
    const bool locked = gModalInputLocked;
    gModalSinglePass = true;
    gModalInputLocked = lockInput;
    RunModalLoop(GetEventContext());
    gModalInputLocked = locked;
    gModalSinglePass = single;
}

// The panels' edit boxes and the front end's buffers that they fill.
struct EDIT_BINDING {
    UINT32 Tag;
    void* Buffer;
    // The size of the buffer in bytes, not in characters.
    UINT32 Length;
    UINT32 EditKind;
    UINT64 Maximum; // octets: the largest value; texts: the most characters
};

// One list that binding, preparing and collecting all walk, so the three agree on buffer, kind and
// limits for each box.
std::vector<EDIT_BINDING> EditBindings()
{
    std::vector<EDIT_BINDING> bindings = {
        {NETWORK_TAG_ACCOUNT, gOnlineUpdate.Account, sizeof(gOnlineUpdate.Account), EDIT_KIND_TEXT,
         ONLINE_CREDENTIAL_CHARS},
        {NETWORK_TAG_PASSWORD, gOnlineUpdate.Password, sizeof(gOnlineUpdate.Password), EDIT_KIND_TEXT,
         ONLINE_CREDENTIAL_CHARS},
    };
    for (UINT32 i = 0; i < ONLINE_OCTET_COUNT; ++i) {
        const UINT32 line = i / 4;
        const UINT32 tag = NETWORK_TAG_FIRST_OCTET + line * 8 + (i % 4) * 2;
        // No station, gateway or server address starts above 223; a mask may.
        const UINT64 maximum = i % 4 == 0 && line != 1 ? 223 : 255;
        bindings.push_back({tag, &gOnlineUpdate.Octets[i], sizeof(UINT16), EDIT_KIND_OCTET, maximum});
    }
    return bindings;
}

// The edit boxes write straight into the front end's buffers.
void BindEditBuffers(GUI_NODE* root)
{
    for (const EDIT_BINDING& binding : EditBindings()) {
        GUI_NODE* node = FindNodeById(root, N(binding.Tag));
        if (node != nullptr && node->Data != nullptr) {
            // The node gets a pointer into gOnlineUpdate, not a copy; UnbindEditBuffers must take
            // it back before the page is freed.
            node->EditKind = binding.EditKind;
            node->Data->ValueBuffer = binding.Buffer;
            node->Data->ValueLength = binding.Length;
        }
    }
}

CEditBox* EditBoxOf(GUI_NODE* root, UINT32 tag)
{
    GUI_NODE* node = FindNodeById(root, N(tag));
    // Null for a box whose panel is hidden, since it has no widget then. The type is tested before
    // the cast, because the widget pointer alone does not say what it points to.
    return node != nullptr && node->Type == NODE_EDIT_BOX && node->Widget != nullptr
               ? static_cast<CEditBox*>(node->Widget)
               : nullptr;
}

// A new edit box gets its limits and the buffer's value, so that it takes what is typed.
void PrepareEditBoxes(GUI_NODE* root)
{
    for (const EDIT_BINDING& binding : EditBindings()) {
        CEditBox* box = EditBoxOf(root, binding.Tag);
        // A maximum length other than 0 marks a box that was prepared before. Skipping it keeps
        // what the user has typed when the page is merely refreshed.
        if (box == nullptr || box->GetMaximumLength() != 0) {
            continue;
        }
        EDIT_LIMITS limits;
        std::vector<UINT8> value;
        if (binding.EditKind == EDIT_KIND_TEXT) {
            limits.MaximumLength = UINT16(binding.Maximum);
            const auto* text = static_cast<const CHAR16*>(binding.Buffer);
            size_t length = 0;
            // Bounded by the maximum as well as by the terminating zero, so a buffer filled to its
            // last character is not read past its limit.
            while (length < binding.Maximum && text[length] != 0) {
                ++length;
            }
            value.assign(reinterpret_cast<const UINT8*>(text), reinterpret_cast<const UINT8*>(text + length));
            // The box gets the text with its terminator: two characters become six bytes.
            value.insert(value.end(), sizeof(CHAR16), 0);
        } else {
            limits.Maximum = binding.Maximum;
            limits.Step = 1;
            limits.DisplayFlag = DISPLAY_UNSIGNED;
            // An octet is kept in a UINT16, so its value is handed over as two bytes.
            const auto* octet = static_cast<const UINT8*>(binding.Buffer);
            value.assign(octet, octet + binding.Length);
        }
        box->SetValueKind(FindNodeById(root, N(binding.Tag))->ValueKind);
        box->SetEditLimits(limits);
        box->SetItems(value);
        // The temporary copy may hold the password, and freeing a vector does not clear its
        // memory.
        WipeBytes(value.data(), value.size());
    }
}

// What the boxes hold when the settings are confirmed goes into the buffers; an octet that is no
// number in its range keeps the value it had.
void CollectEdits(GUI_NODE* root)
{
    for (const EDIT_BINDING& binding : EditBindings()) {
        CEditBox* box = EditBoxOf(root, binding.Tag);
        // Boxes of hidden panels have no widget and are passed over, so confirming the PPPoE panel
        // leaves the stored fixed addresses alone, and the other way round.
        if (box == nullptr || box->GetMaximumLength() == 0) {
            continue;
        }
        const std::u16string& typed = box->GetEditText();
        if (binding.EditKind == EDIT_KIND_TEXT) {
            auto* text = static_cast<CHAR16*>(binding.Buffer);
            // Clearing the whole buffer first removes the tail of a longer earlier text and leaves
            // zeros after the new one.
            WipeBytes(text, binding.Length);
            for (size_t i = 0; i < typed.size() && i < binding.Maximum; ++i) {
                text[i] = typed[i];
            }
            continue;
        }
        const PARSED_VALUE parsed = ParseValueText(typed, VALUE_KIND_OCTET, DISPLAY_UNSIGNED);
        // An entry of 300, or 224 in the first octet of the station address, fails this test, and
        // the old number stays.
        if (parsed.Kind == PARSED_VALUE::NUMBER && parsed.Number <= binding.Maximum) {
            *static_cast<UINT16*>(binding.Buffer) = UINT16(parsed.Number);
        }
    }
}

// The edit buffers are fields of gOnlineUpdate, not pool blocks of the nodes: they are taken
// back before the tree, which frees every value a node holds, goes.
void UnbindEditBuffers(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    const auto* first = reinterpret_cast<const UINT8*>(&gOnlineUpdate);
    const auto* value = static_cast<const UINT8*>(node->Data != nullptr ? node->Data->ValueBuffer : nullptr);
    // Buffers are recognized by their address inside gOnlineUpdate rather than by tag, so a
    // binding added later to that structure is covered as well. Values outside it are left to the
    // code that frees the tree.
    if (value != nullptr && value >= first && value < first + sizeof(gOnlineUpdate)) {
        node->Data->ValueBuffer = nullptr;
        node->Data->ValueLength = 0;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        UnbindEditBuffers(child);
    }
}

// Copies the table, builds the node tree from the copy and applies the styles; null when the build
// fails. No widgets are asked for here: they appear when the page is shown.
GUI_NODE* BuildFromRecords(const LAYOUT_RECORD* source, LAYOUT_RECORD* records, uint32_t count,
                           std::span<const SPECIAL_TAG> kinds, const STYLE_PROPERTY* styles)
{
    // count + 1 takes the empty closing record along.
    std::memcpy(records, source, sizeof(LAYOUT_RECORD) * (count + 1));
    PAGE_TEMPLATE page;
    page.Records = records;
    page.RecordCount = count;
    page.SpecialTags = kinds;
    page.RootKind = ROW_KIND_ANIMATED_ROOT;
    page.Styles = styles;
    GUI_NODE* root = BuildPageFromLayout(page, false);
    if (root != nullptr) {
        ApplyStyleTable(root, styles);
    }
    return root;
}

// Takes the pointer by reference and clears it, so gPages never keeps a freed page. Set leaving
// when the online pages are being ended: then no other page is brought up.
void FreePage(GUI_NODE*& page, bool leaving = false)
{
    if (page == nullptr) {
        return;
    }
    // A page still on display is replaced by the flash page first, so the screen is not left
    // showing nodes that are about to go.
    if (!leaving && GetLastShownPage() == page) {
        ShowFlashUtilityPage();
    }
    // The order matters: widgets refer to nodes, and nodes refer to edit buffers. Widgets go
    // first, then the borrowed buffers are taken back, and the tree is freed last.
    DestroyNodeWidgets(page);
    UnbindEditBuffers(page);
    FreeTemplatePage(page);
    page = nullptr;
}

bool BuildNetworkPage()
{
    FreePage(gPages.NetworkPage);
    // Texts belong to the page just freed; kept, they would be applied to the new one.
    gPages.Texts.clear();
    gPages.NetworkPage =
        BuildFromRecords(NETWORK_RECORDS, gPages.NetworkRecords, NETWORK_RECORD_COUNT, NETWORK_KINDS, NETWORK_STYLES);
    if (gPages.NetworkPage == nullptr) {
        return false;
    }
    // Done before the page is first shown, so the edit boxes are created on nodes that already
    // know their buffers.
    BindEditBuffers(gPages.NetworkPage);
    return true;
}

// A newer release was found: the latest-firmware panel names it.
void OfferLatestRelease()
{
    const UINT8 kind = FetchUpdateIndex();
    // Handled before the online button is switched, so a missing index does not turn the button to
    // "online".
    if (kind == ONLINE_RESULT_NOT_FOUND) {
        ShowNetworkResult(kind);
        return;
    }
    // The index was reached, so the network counts as online even if the result is that nothing
    // newer exists. ShowNetworkResult may set the button back to offline for kinds that take the
    // client down.
    SetOnlineButton(true);
    if (kind != ONLINE_RESULT_NONE) {
        ShowNetworkResult(kind);
        return;
    }
    SetNetworkNodeText(STR_ONLINE_LATEST_NAME, gOnlineUpdate.LatestName, NETWORK_TAG_LATEST_NAME);
    // Cleared before the panel is shown, so a line left from an earlier attempt does not appear.
    gPages.DownloadingShown = false;
    ShowNetworkPanel(N(NETWORK_TAG_CONNECTION_PANEL), 0);
    ShowNetworkPanel(N(NETWORK_TAG_LATEST_PANEL), N(NETWORK_TAG_DOWNLOAD_OK));
}

void ConnectAndOffer()
{
    UINT8 result = ONLINE_RESULT_NONE;
    if (EFI_ERROR(BringUpNetwork(result))) {
        // A failure without a result kind shows nothing and leaves the user on the current panel,
        // free to try again.
        if (result != ONLINE_RESULT_NONE) {
            ShowNetworkResult(result);
        }
        return;
    }
    OfferLatestRelease();
}

// A first activation arms the connection type; the second carries it out. PPPoE and fixed
// addresses stay armed when they open their settings panel, so that after "Back" one press
// opens it again.
bool SecondActivation(UINT64 type)
{
    // Pressing a different type only moves the mark: DHCP, then PPPoE, then DHCP again has armed
    // three times and connected nothing. A second DHCP press in a row connects.
    if (gPages.ArmedConnection != type) {
        gPages.ArmedConnection = type;
        return false;
    }
    if (type == CONNECTION_DHCP) {
        gPages.ArmedConnection = CONNECTION_NONE;
    }
    return true;
}

void StopProgressTimer()
{
    // Cancelled before it is closed, and cleared so that the several places that stop the timer
    // can call this repeatedly.
    if (gPages.ProgressTimer != nullptr) {
        (void)gBS->SetTimer(gPages.ProgressTimer, TimerCancel, 0);
        (void)gBS->CloseEvent(gPages.ProgressTimer);
        gPages.ProgressTimer = nullptr;
    }
}

const CHAR16 PROGRESS_TITLE[] = u"Vexa Network";
const CHAR16 PROGRESS_TEXT[] = u"Downloading file from the internet...";

// Redraws the box only when the percentage moved: the notify runs at TPL_CALLBACK inside the
// download's own waits, and a redraw for nothing would only slow the transfer down.
void EFIAPI OnDownloadProgressTimer(EFI_EVENT, void*)
{
    VEXA_DOWNLOAD_PROTOCOL* download = gNetClient.download;
    if (download == nullptr || download->GetDownloadProgress == nullptr || gPages.Services == nullptr) {
        return;
    }
    UINT64 total = 0;
    UINT64 received = 0;
    if (EFI_ERROR(download->GetDownloadProgress(download, &total, &received)) || total == 0) {
        // The size is not known yet; going on would divide by zero.
        return;
    }
    // Whole percent, rounded down: 3 of 8 million bytes give 37. More bytes than announced stay at
    // 100 instead of running past the end of the bar.
    const UINT64 percent = received >= total ? 100 : received * 100 / total;
    if (percent == gPages.Percent) {
        return;
    }
    gPages.Percent = percent;
    (void)gPages.Services->ShowProgressBox(PROGRESS_UPDATE, PROGRESS_TITLE, PROGRESS_TEXT, nullptr, percent,
                                           &gPages.ProgressBox, nullptr);
}

// Opens or closes the progress box and the timer that feeds it.
EFI_STATUS ShowDownloadProgress(bool open)
{
    // Opening while open and closing while closed are refused, so calls must come in pairs.
    if (open == (gPages.Services != nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    if (!open) {
        // The timer goes first, because its notify function uses Services and ProgressBox, which
        // are cleared below.
        StopProgressTimer();
        (void)gPages.Services->ShowProgressBox(PROGRESS_CLOSE, PROGRESS_TITLE, PROGRESS_TEXT, nullptr, 100,
                                               &gPages.ProgressBox, nullptr);
        gPages.Services = nullptr;
        gPages.ProgressBox = nullptr;
        return EFI_SUCCESS;
    }
    ZUL_POST_SERVICES_PROTOCOL* services = PostServices();
    if (services == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Set before the timer starts: the notify function ignores ticks without Services and compares
    // with Percent.
    gPages.Percent = 0;
    gPages.Services = services;
    (void)services->ShowProgressBox(PROGRESS_OPEN, PROGRESS_TITLE, PROGRESS_TEXT, nullptr, 0, &gPages.ProgressBox,
                                    nullptr);
    EFI_STATUS status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnDownloadProgressTimer, nullptr,
                                         &gPages.ProgressTimer);
    if (!EFI_ERROR(status)) {
        status = gBS->SetTimer(gPages.ProgressTimer, TimerPeriodic, PROGRESS_PERIOD);
    }
    // Without a timer the box stays open but does not move. The result is still success, since the
    // box has to be closed like any other.
    if (EFI_ERROR(status)) {
        StopProgressTimer();
    }
    return EFI_SUCCESS;
}

// The driver's information strings are single-byte text and are widened for display; a driver
// without an information block yields an empty string, so the question is still asked with that
// part blank.
std::u16string InfoText(const FIRMWARE_UPDATE_PROTOCOL* driver, FIRMWARE_UPDATE_INFO_FIELD field)
{
    if (driver == nullptr || driver->Info == nullptr) {
        return {};
    }
    return Widen(static_cast<const char*>(ReadUpdateInfoPointer(driver->Info, field)));
}

// The flash utility's own steps for the capsule that arrived.
void FlashDownloadedCapsule(const void* capsule, UINT64 size)
{
    // The flash driver is taken out of the downloaded capsule itself, so this must work before the
    // image can be validated or its model and version read.
    if (EFI_ERROR(LoadFlashDriverFromCapsule(capsule, UINTN(size)))) {
        (void)AskUser(EngineString(STR_FLASH_BOX_TITLE), EngineString(STR_FLASH_NOT_UEFI), BOX_OK);
        return;
    }
    FIRMWARE_UPDATE_PROTOCOL* driver = LoadedFlashDriver().Protocol;
    if (driver == nullptr || EFI_ERROR(ValidateCapsuleImage(capsule, driver))) {
        (void)AskUser(EngineString(STR_FLASH_BOX_TITLE), u"Selected file is not a proper BIOS!", BOX_OK);
        return;
    }
    ShowCapsuleFileInfo(driver);
    const std::u16string question = u"Download successfully!\nBIOS information:\n  Model: " +
                                    InfoText(driver, INFO_BOARD_MODEL) + u"\n  Ver. " +
                                    InfoText(driver, INFO_VERSION_FIRST) + InfoText(driver, INFO_VERSION_SECOND) +
                                    u"\n  Date: " + InfoText(driver, INFO_RELEASE_DATE);
    // Anything but the first button, including a box that could not be shown, ends here with
    // nothing written.
    if (AskUser(EngineString(STR_FLASH_CONFIRM_TITLE), question, BOX_YES_NO) != BOX_FIRST_BUTTON) {
        return;
    }
    // The flash page is brought up and painted once, with input locked, before the write starts,
    // because its progress view shows the write.
    ShowFlashUtilityPage();
    RunOnePass(true);
    // Handed to the flash step to receive its text and shown in the box below; it starts empty so
    // that an unset message is an empty string.
    CHAR16 message[MESSAGE_CHARS] = {};
    // The flash step repaints through the flash page's progress view; the input stays locked.
    const bool locked = gModalInputLocked;
    gModalInputLocked = true;
    const EFI_STATUS status = WriteCapsuleAsFlashStep(capsule, message);
    gModalInputLocked = locked;
    if (!EFI_ERROR(status)) {
        ResetAfterFlash();
    }
    (void)AskUser(u"BIOS update failed!", message, BOX_OK);
    // One pass with input unlocked repaints the flash page after the message box.
    RunOnePass(false);
}

} // namespace

// Looks up a node by tag in whichever online pages exist, the network page first; null when
// neither has it. A root is compared directly by its tag, and the nodes below are found by id.
GUI_NODE* OnlinePageNode(UINT32 tag)
{
    for (GUI_NODE* root : {gPages.NetworkPage, gPages.MethodPage}) {
        if (root == nullptr) {
            continue;
        }
        if (root->Tag == tag) {
            return root;
        }
        if (GUI_NODE* node = FindNodeById(root, tag + NODE_ID_OFFSET); node != nullptr) {
            return node;
        }
    }
    return nullptr;
}

UINT32 VisibleNetworkPanel()
{
    return gPages.VisiblePanel;
}

// The result refers to an entry of gPages.Texts, so it holds only until a text is next set or the
// page is rebuilt. Unknown tags share one empty string.
const std::u16string& NetworkNodeText(UINT32 tag)
{
    static const std::u16string NONE;
    for (const NODE_TEXT& entry : gPages.Texts) {
        if (entry.Tag == tag) {
            return entry.Text;
        }
    }
    return NONE;
}

// Every line counts as shown except the downloading one, which depends on the transfer.
bool NetworkLineShown(UINT32 tag)
{
    return tag != NETWORK_TAG_DOWNLOADING || gPages.DownloadingShown;
}

namespace {

// The page the online pages go back to: the one shown when they were first opened.
void RememberReturnPage()
{
    GUI_NODE* shown = GetLastShownPage();
    // The online pages themselves are not taken, so going from the method page to the network page
    // still leads back to the page before both.
    if (shown != nullptr && shown != gPages.MethodPage && shown != gPages.NetworkPage) {
        gPages.ReturnPage = shown;
    }
}

} // namespace

EFI_STATUS ShowUpdateMethodPage()
{
    // Must come before FreePage: an old method page still on display makes FreePage go back to the
    // remembered page.
    RememberReturnPage();
    FreePage(gPages.MethodPage);
    // A new page starts with nothing armed, whatever was pressed on the old one.
    gPages.MethodState = METHOD_NONE;
    gPages.MethodPage =
        BuildFromRecords(METHOD_RECORDS, gPages.MethodRecords, METHOD_RECORD_COUNT, METHOD_KINDS, METHOD_STYLES);
    if (gPages.MethodPage == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    ShowPage(gPages.MethodPage, FocusData(gPages.MethodPage, METHOD_TAG_VIA_STORAGE));
    FillTemplateTexts(gPages.MethodPage);
    return EFI_SUCCESS;
}

// Stops the timer before the pages go, so that no tick arrives while they are taken apart. Both
// pages are freed with leaving set, and the stored credentials are forgotten at the end.
void EndOnlineUpdatePages()
{
    StopProgressTimer();
    FreePage(gPages.NetworkPage, true);
    FreePage(gPages.MethodPage, true);
    gPages.Texts.clear();
    gPages.ReturnPage = nullptr;
    ForgetAllOnlineCredentials();
}

void OnUpdateViaStorage(GUI_NODE_DATA*, void*)
{
    // The first press selects, the second acts. Pressing the other method in between moves the
    // selection, and this button then needs two presses again.
    if (gPages.MethodState != METHOD_STORAGE) {
        gPages.MethodState = METHOD_STORAGE;
        return;
    }
    gPages.MethodState = METHOD_NONE;
    ShowFlashUtilityPage();
}

void OnUpdateViaInternet(GUI_NODE_DATA*, void*)
{
    if (gPages.MethodState != METHOD_INTERNET) {
        gPages.MethodState = METHOD_INTERNET;
        return;
    }
    // When the user declines to enable the network stack the method stays selected, so one more
    // press asks again.
    if (EnsureNetworkStackEnabled(AskEnableNetworkStack)) {
        gPages.MethodState = METHOD_NONE;
        OpenNetworkPage();
    }
}

// Calls the selected method's own handler, for which this counts as the second press. With nothing
// selected it does nothing.
void OnUpdateMethodNext(GUI_NODE_DATA* data, void* argument)
{
    if (gPages.MethodState == METHOD_STORAGE) {
        OnUpdateViaStorage(data, argument);
    } else if (gPages.MethodState == METHOD_INTERNET) {
        OnUpdateViaInternet(data, argument);
    }
}

void OpenNetworkPage()
{
    // Asked here too, because this function can be called without passing through the method page.
    if (!EnsureNetworkStackEnabled(AskEnableNetworkStack)) {
        return;
    }
    RememberReturnPage();
    ChooseUpdateServer();
    if (!BuildNetworkPage()) {
        return;
    }
    gPages.ArmedConnection = CONNECTION_NONE;
    gPages.DownloadingShown = false;
    // Must be set before the refresh, which removes the widgets of every other panel.
    gPages.VisiblePanel = NETWORK_TAG_CONNECTION_PANEL;
    RefreshNetworkPage(NETWORK_TAG_DHCP);
    DebugConsoleLine("online: network page opened");
    // With the network still up from an earlier visit the connection choice is skipped and the
    // release is looked up at once.
    if (gOnlineUpdate.NetworkUp) {
        OfferLatestRelease();
    }
}

// DHCP needs no settings, so the second press connects directly, without a panel in between.
void OnConnectDhcp(GUI_NODE_DATA*, void*)
{
    if (!SecondActivation(CONNECTION_DHCP)) {
        return;
    }
    gOnlineUpdate.ConnectionMode = CONNECTION_DHCP;
    ConnectAndOffer();
}

void OnConnectPppoe(GUI_NODE_DATA*, void*)
{
    if (!SecondActivation(CONNECTION_PPPOE)) {
        return;
    }
    // Recorded when the panel opens; OnConnectionSettingsOk has no other sign of which settings it
    // is confirming.
    gOnlineUpdate.ConnectionMode = CONNECTION_PPPOE;
    ShowNetworkPanel(N(NETWORK_TAG_PPPOE_PANEL), N(NETWORK_TAG_ACCOUNT));
}

void OnConnectFixedIp(GUI_NODE_DATA*, void*)
{
    if (!SecondActivation(CONNECTION_FIXED)) {
        return;
    }
    gOnlineUpdate.ConnectionMode = CONNECTION_FIXED;
    ShowNetworkPanel(N(NETWORK_TAG_FIXED_PANEL), N(NETWORK_TAG_FIRST_OCTET));
}

// Acts as the second press of the armed connection type. For PPPoE and fixed addresses this opens
// the settings panel; with nothing armed it does nothing.
void OnConnectionTypeNext(GUI_NODE_DATA* data, void* argument)
{
    switch (gPages.ArmedConnection) {
    case CONNECTION_DHCP:
        OnConnectDhcp(data, argument);
        break;
    case CONNECTION_PPPOE:
        OnConnectPppoe(data, argument);
        break;
    case CONNECTION_FIXED:
        OnConnectFixedIp(data, argument);
        break;
    default:
        break;
    }
}

// Nothing typed is collected on the way back: CollectEdits runs only when the settings are
// confirmed.
void OnConnectionSettingsBack(GUI_NODE_DATA*, void*)
{
    ShowNetworkPanel(N(NETWORK_TAG_CONNECTION_PANEL), N(NETWORK_TAG_DHCP));
}

void OnConnectionSettingsOk(GUI_NODE_DATA*, void*)
{
    // Both settings panels share this handler. CollectEdits must run before the connection starts,
    // so that the typed values are in gOnlineUpdate by then.
    if (gOnlineUpdate.ConnectionMode == CONNECTION_PPPOE || gOnlineUpdate.ConnectionMode == CONNECTION_FIXED) {
        CollectEdits(gPages.NetworkPage);
        ConnectAndOffer();
    }
}

// The network page is left but not freed; it goes when the page is next opened or when the online
// pages end.
void OnNetworkCancel(GUI_NODE_DATA*, void*)
{
    ShowFlashUtilityPage();
}

void OnNetworkResultOk(GUI_NODE_DATA*, void*)
{
    ShowFlashUtilityPage();
}

void ShowNetworkResult(UINT8 kind)
{
    // The texts for a failed connection are the default, so a kind not named below is reported as
    // one.
    EFI_STRING_ID first = STR_ONLINE_CONNECTION_FAILED;
    EFI_STRING_ID second = STR_ONLINE_CHECK_NETWORK;
    if (kind == ONLINE_RESULT_NOT_FOUND || kind == ONLINE_RESULT_DOWNLOAD) {
        first = STR_ONLINE_FILE_NOT_FOUND;
        second = STR_ONLINE_SERVER_FAILED;
    } else if (kind == ONLINE_RESULT_UP_TO_DATE) {
        first = STR_ONLINE_SMILE;
        second = STR_ONLINE_UP_TO_DATE;
    }
    DebugConsoleLineHex("online: result ", kind);
    // The chosen text is copied into the result line's own string slot, so one pair of lines
    // serves all outcomes.
    SetNetworkNodeText(STR_ONLINE_RESULT_FIRST, EngineString(first), NETWORK_TAG_RESULT_FIRST);
    SetNetworkNodeText(STR_ONLINE_RESULT_SECOND, EngineString(second), NETWORK_TAG_RESULT_SECOND);
    // True when this outcome cost the network client, in which case the flash page's button goes
    // back to offline.
    if (TakeClientDownFor(kind)) {
        SetOnlineButton(false);
    }
    ShowNetworkPanel(N(NETWORK_TAG_CONNECTION_PANEL), 0);
    ShowNetworkPanel(N(NETWORK_TAG_RESULT_PANEL), N(NETWORK_TAG_RESULT_OK));
}

// Takes node ids, not tags, and converts them back for gPages and the refresh. A focusId of 0
// leaves the page without a chosen focus.
void ShowNetworkPanel(UINT32 panelId, UINT32 focusId)
{
    gPages.VisiblePanel = panelId - NODE_ID_OFFSET;
    RefreshNetworkPage(focusId == 0 ? 0 : focusId - NODE_ID_OFFSET);
    DebugConsoleLineHex("online: network panel ", gPages.VisiblePanel);
}

// Removes the widgets and keeps the nodes. It does not touch VisiblePanel, so hiding the visible
// panel this way lasts only until the next refresh.
void HideNetworkPanel(UINT32 panelId)
{
    GUI_NODE* root = gPages.NetworkPage;
    GUI_NODE* panel = root == nullptr ? nullptr : FindNodeById(root, panelId);
    if (panel != nullptr) {
        DestroyNodeWidgets(panel);
    }
}

void DownloadAndFlashCapsule(GUI_NODE_DATA*, void*)
{
    // The line is switched on and painted by one pass now, because the download below does not
    // return until the transfer ends.
    gPages.DownloadingShown = true;
    RefreshNetworkPage(NETWORK_TAG_DOWNLOAD_OK);
    RunOnePass(false);
    (void)ShowDownloadProgress(true);
    void* capsule = nullptr;
    UINT64 size = 0;
    // Nothing the user does may reach the pages while the transfer runs.
    const bool locked = gModalInputLocked;
    gModalInputLocked = true;
    // Blocks for the whole transfer; meanwhile the timer's notify function keeps the progress box
    // moving.
    const EFI_STATUS status = DownloadLatestCapsule(&capsule, &size);
    gModalInputLocked = locked;
    // The box may never have opened, for want of the service; then there is nothing to close.
    if (gPages.Services != nullptr) {
        (void)ShowDownloadProgress(false);
    }
    gPages.DownloadingShown = false;
    // A transfer that reports success without data is treated like a failed one.
    if (EFI_ERROR(status) || capsule == nullptr || size == 0) {
        ShowNetworkResult(ONLINE_RESULT_DOWNLOAD);
        return;
    }
    FlashDownloadedCapsule(capsule, size);
    // Reached when the capsule was refused, declined or not flashed; the user ends up on the flash
    // page in each case.
    ShowFlashUtilityPage();
}
