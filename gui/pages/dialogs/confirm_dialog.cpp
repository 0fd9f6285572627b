#include "gui/pages/dialogs/confirm_dialog.h"

#include <algorithm>
#include <cstring>

#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/board/front_page.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"

GUI_NODE* gConfirmDialogPage = nullptr;
uint32_t gMessageBoxResult = MESSAGE_BOX_NO;
CModalPopup* CModalPopup::s_current = nullptr;
uint32_t CModalPopup::s_depth = 0;

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID OK_TEXT = 56;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr EFI_STRING_ID YES_TEXT = 58;
constexpr EFI_STRING_ID NO_TEXT = 59;

// The Ok button's place with Cancel beside it, and alone.
constexpr int32_t OK_X = 520;
constexpr int32_t OK_ALONE_X = 480;
constexpr uint32_t STATE_SHOWN = 0;
constexpr uint32_t STATE_HIDDEN = 2;

constexpr uint32_t BACKDROP_ALPHA = 70;
constexpr uint32_t DIALOG_BAND = 0xFF2B2C2D;
constexpr uint32_t BUTTON_FOCUSED = 0xCC1CECFE;
constexpr uint32_t BUTTON_DISABLED = 0xFF727271;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;

constexpr uint32_t RECORD_COUNT = 7;

// The backdrop and the band are plain pages: they only paint their background.
// clang-format off
const LAYOUT_RECORD CONFIRM_RECORDS[RECORD_COUNT + 1] = {
    //  handler                          text         kind  node type               parent             tag                  node id
    {0,                                   0,           0,    NODE_ANIMATED_PAGE, 0,                 CONFIRM_ROOT_TAG,    0x1000},
    {0,                                   0,           0,    NODE_PAGE,          CONFIRM_ROOT_TAG,  63,                  0x1001},
    {0,                                   0,           0,    NODE_PAGE,          CONFIRM_ROOT_TAG,  64,                  0x1002},
    {0,                                   0,           0,    NODE_TEXT_ITEM,     CONFIRM_ROOT_TAG,  CONFIRM_TITLE_TAG,   0x1003},
    {0,                                   0,           0,    NODE_TEXT_ITEM,     CONFIRM_ROOT_TAG,  CONFIRM_MESSAGE_TAG, 0x1004},
    {HandlerWord(ConfirmDialogOk),        OK_TEXT,     0,    NODE_BUTTON,        CONFIRM_ROOT_TAG,  CONFIRM_OK_TAG,      CONFIRM_OK_ID},
    {HandlerWord(ConfirmDialogCancel),    CANCEL_TEXT, 0,    NODE_BUTTON,        CONFIRM_ROOT_TAG,  CONFIRM_CANCEL_TAG,  CONFIRM_CANCEL_ID},
    {},
};

constexpr SPECIAL_TAG CONFIRM_KINDS[] = {
    {CONFIRM_TITLE_TAG, ROW_KIND_STRING_TEXT}, {CONFIRM_MESSAGE_TAG, ROW_KIND_STRING_TEXT},
    {CONFIRM_OK_TAG, ROW_KIND_STRING_TEXT},    {CONFIRM_CANCEL_TAG, ROW_KIND_STRING_TEXT},
};

#define DIALOG_BUTTON_STYLE(id, x)                                                                                   \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 534), Style(id, ATTRIBUTE_WIDTH, 130),                         \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, 130), Style(id, ATTRIBUTE_HEIGHT, 35),                             \
        Style(id, ATTRIBUTE_FONT_SIZE, 16), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE), Style(id, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 1),                                  \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, BUTTON_FOCUSED),     \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),      \
        Style(id, ATTRIBUTE_TEXT_INACTIVE, BUTTON_DISABLED), EndRun(id)

STYLE_PROPERTY gConfirmStyles[] = {
    Style(0x1000, ATTRIBUTE_X, 0), Style(0x1000, ATTRIBUTE_Y, 0), Style(0x1000, ATTRIBUTE_WIDTH, 1024),
    Style(0x1000, ATTRIBUTE_HEIGHT, 768), EndRun(0x1000),
    Style(0x1001, ATTRIBUTE_X, 0), Style(0x1001, ATTRIBUTE_Y, 0), Style(0x1001, ATTRIBUTE_WIDTH, 1024),
    Style(0x1001, ATTRIBUTE_HEIGHT, 768), Style(0x1001, ATTRIBUTE_BACKGROUND, BLACK),
    Style(0x1001, ATTRIBUTE_ALPHA, BACKDROP_ALPHA), EndRun(0x1001),
    Style(0x1002, ATTRIBUTE_X, 0), Style(0x1002, ATTRIBUTE_Y, 229), Style(0x1002, ATTRIBUTE_WIDTH, 1024),
    Style(0x1002, ATTRIBUTE_HEIGHT, 350), Style(0x1002, ATTRIBUTE_BACKGROUND, DIALOG_BAND), EndRun(0x1002),
    Style(0x1003, ATTRIBUTE_X, 225), Style(0x1003, ATTRIBUTE_Y, 239), Style(0x1003, ATTRIBUTE_WIDTH, 600),
    Style(0x1003, ATTRIBUTE_HEIGHT, 32), Style(0x1003, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(0x1003, ATTRIBUTE_FONT_SIZE, 18), Style(0x1003, ATTRIBUTE_FIT_HEIGHT, 1), EndRun(0x1003),
    Style(0x1004, ATTRIBUTE_X, 225), Style(0x1004, ATTRIBUTE_Y, 279), Style(0x1004, ATTRIBUTE_WIDTH, 600),
    // Down to the buttons: the general help's thirteen lines of 19 pixels fit.
    Style(0x1004, ATTRIBUTE_HEIGHT, 254), Style(0x1004, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(0x1004, ATTRIBUTE_FONT_SIZE, 15), Style(0x1004, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0), EndRun(0x1004),
    DIALOG_BUTTON_STYLE(CONFIRM_OK_ID, OK_X),
    DIALOG_BUTTON_STYLE(CONFIRM_CANCEL_ID, 660),
    {},
};
// clang-format on
#undef DIALOG_BUTTON_STYLE

LAYOUT_RECORD gConfirmRecords[RECORD_COUNT + 1];

GUI_NODE* ChildByTag(GUI_NODE* root, uint32_t tag)
{
    for (GUI_NODE* child = root != nullptr ? root->FirstChild : nullptr; child != nullptr; child = child->NextSibling) {
        if (child->Tag == tag) {
            return child;
        }
    }
    return nullptr;
}

void SetNodeText(GUI_NODE* node, EFI_STRING_ID id, uint32_t action)
{
    TEMPLATE_NODE_DATA* data = TemplateDataOf(node);
    if (data == nullptr) {
        return;
    }
    data->Handler.TextId = id;
    data->Handler.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(action));
    node->UpdateLevel = UPDATE_ITEMS;
}

// Writes a design measure into a node's own style and onto its widget.
void PlaceNodeX(GUI_NODE* node, int32_t x)
{
    const auto scaled = static_cast<uint32_t>(ScaleHorizontal(x));
    for (GUI_PROPERTY* p = node->Properties; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_X) {
            std::memcpy(p->Value, &scaled, sizeof(scaled));
        }
    }
    if (node->Widget != nullptr && node->Widget->GetElement() != nullptr) {
        node->Widget->GetElement()->SetX(static_cast<int32_t>(scaled));
    }
}

// One Ok button in the middle for a notice; Ok and Cancel in their places otherwise. The page stays
// the same tree, so a capture or a focus that points into it stays valid.
void ArrangeButtons(bool okOnly)
{
    GUI_NODE* ok = ChildByTag(gConfirmDialogPage, CONFIRM_OK_TAG);
    GUI_NODE* cancel = ChildByTag(gConfirmDialogPage, CONFIRM_CANCEL_TAG);
    if (ok != nullptr) {
        PlaceNodeX(ok, okOnly ? OK_ALONE_X : OK_X);
    }
    if (cancel != nullptr && cancel->Widget != nullptr) {
        static_cast<CButton*>(cancel->Widget)->SetState(okOnly ? STATE_HIDDEN : STATE_SHOWN);
    }
}

void FillButtons(EFI_STRING_ID ok, EFI_STRING_ID cancel, uint32_t action)
{
    SetNodeText(ChildByTag(gConfirmDialogPage, CONFIRM_OK_TAG), ok, action);
    SetNodeText(ChildByTag(gConfirmDialogPage, CONFIRM_CANCEL_TAG), cancel, action);
}

const GUI_NODE_DATA* OkButtonData()
{
    GUI_NODE* ok = ChildByTag(gConfirmDialogPage, CONFIRM_OK_TAG);
    return ok != nullptr ? ok->Data : nullptr;
}

// Widgets start inactive; a popup's own rows are all live, apart from those it hid.
void ActivateWidget(GUI_NODE* node)
{
    CContainer* widget = node->Widget;
    const uint32_t state = widget->GetState() == STATE_HIDDEN ? STATE_HIDDEN : STATE_SHOWN;
    switch (node->Type) {
    case NODE_BUTTON:
        static_cast<CButton*>(widget)->SetState(state);
        break;
    case NODE_TEXT_ITEM:
        static_cast<CTextItem*>(widget)->SetState(state);
        break;
    default:
        widget->SetState(state);
        break;
    }
}

void RegisterNodeFocus(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        // The page handler runs a static row's first slot on Enter: the popups' rows keep their
        // command in both.
        if (TEMPLATE_NODE_DATA* data = TemplateDataOf(node); data != nullptr && data->Handler.Slot1 == nullptr) {
            data->Handler.Slot1 = data->Handler.Slot3;
        }
        if (node->Widget != nullptr) {
            ActivateWidget(node);
            if (node->Widget->HasCommandHandler()) {
                node->Widget->RegisterFocus();
            }
        }
        RegisterNodeFocus(node->FirstChild);
    }
}

void FocusNode(GUI_NODE* page, const GUI_NODE_DATA* focus)
{
    GUI_NODE* target = focus != nullptr ? FindNodeByData(focus, page) : nullptr;
    if (target != nullptr && target->Widget != nullptr && target->Widget->GetElement() != nullptr) {
        // The containers remember the path to the focus, so that the arrows move on from there and
        // not from a row that a list remembered while it was filled.
        CElement* element = target->Widget->GetElement();
        for (CElement* child = element; child->GetParent() != nullptr; child = child->GetParent()) {
            child->GetParent()->SetFocusedChild(child);
            if (page->Widget != nullptr && child->GetParent() == page->Widget->GetElement()) {
                break;
            }
        }
        SetFocus(GetEventContext(), element);
    } else {
        EnsureFocus(GetEventContext());
    }
}

void ShowDialogPage(bool okOnly)
{
    ShowPage(gConfirmDialogPage, nullptr);
    ArrangeButtons(okOnly);
    RegisterNodeFocus(gConfirmDialogPage);
    FillTemplateTexts(gConfirmDialogPage);
    FocusNode(gConfirmDialogPage, OkButtonData());
}

bool IsAllOnes(const GUI_NODE_DATA* data)
{
    return reinterpret_cast<uintptr_t>(data) == ~uintptr_t{0};
}

// A message box on the dialog page: it shows its own texts again when a box inside it ends.
class CMessageBoxPopup : public CModalPopup {
public:
    CMessageBoxPopup(const CONFIRM_TEXT& text, uint8_t kind) : m_text(text), m_kind(kind) {}

protected:
    void Resume() override
    {
        FillConfirmDialog(m_text, CONFIRM_MESSAGE_BOX);
        if (m_kind == MESSAGE_BOX_YES_NO) {
            FillButtons(YES_TEXT, NO_TEXT, CONFIRM_MESSAGE_BOX);
        }
        ShowDialogPage(m_kind == MESSAGE_BOX_OK);
    }

private:
    CONFIRM_TEXT m_text;
    uint8_t m_kind;
};

} // namespace

CModalPopup::CModalPopup()
    : m_outer(s_current), m_outerActive(gPopupActive), m_outerQuit(GetEventContext().ModalQuit),
      m_outerResult(gMessageBoxResult)
{
    ++s_depth;
}

CModalPopup::~CModalPopup()
{
    --s_depth;
    if (s_current == this) {
        s_current = m_outer;
    }
    gPopupActive = m_outerActive;
    gMessageBoxResult = m_outerResult;
    GetEventContext().ModalQuit = m_outerQuit;
    if (m_outer != nullptr) {
        m_outer->Resume();
    }
}

void CModalPopup::Run(GUI_NODE* page)
{
    m_page = page;
    s_current = this;
    gPopupActive = 1;
    gMessageBoxResult = MESSAGE_BOX_NO;
    Resume();
    // The release of the click that opened the popup is no press on it.
    GetEventContext().PrimaryDown = false;
    RunModalLoop(GetEventContext());
    gMessageBoxResult = m_answer;
}

void CModalPopup::End(uint32_t answer)
{
    m_answer = answer;
    gMessageBoxResult = answer;
    GetEventContext().ModalQuit = true;
}

void CModalPopup::Resume()
{
    ShowPopupPage(m_page, nullptr);
}

void ShowPopupPage(GUI_NODE* page, const GUI_NODE_DATA* focus, void (*prepare)(GUI_NODE* page))
{
    if (page == nullptr) {
        return;
    }
    ShowPage(page, nullptr);
    if (prepare != nullptr) {
        prepare(page);
    }
    RegisterNodeFocus(page);
    FillTemplateTexts(page);
    FocusNode(page, focus);
}

EFI_STATUS BuildConfirmDialogPage()
{
    if (gConfirmDialogPage != nullptr) {
        return EFI_SUCCESS;
    }
    std::memcpy(gConfirmRecords, CONFIRM_RECORDS, sizeof(gConfirmRecords));
    PAGE_TEMPLATE page;
    page.Records = gConfirmRecords;
    page.RecordCount = RECORD_COUNT + 1;
    page.SpecialTags = CONFIRM_KINDS;
    page.RootKind = ROW_KIND_POPUP_ROOT;
    page.Styles = gConfirmStyles;
    page.RootHasHandler = true;
    gConfirmDialogPage = BuildPageFromLayout(page, false);
    return gConfirmDialogPage != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

void ReleaseConfirmDialogPage()
{
    if (gConfirmDialogPage == nullptr) {
        return;
    }
    DestroyNodeWidgets(gConfirmDialogPage);
    FreeTemplatePage(gConfirmDialogPage);
    gConfirmDialogPage = nullptr;
}

void FillConfirmDialog(const CONFIRM_TEXT& text, uint32_t action)
{
    if (gConfirmDialogPage == nullptr || gConfirmDialogPage->Data == nullptr ||
        gConfirmDialogPage->Data->RowKind != ROW_KIND_POPUP_ROOT) {
        return;
    }
    SetNodeText(ChildByTag(gConfirmDialogPage, CONFIRM_TITLE_TAG), text.TitleId, action);
    SetNodeText(ChildByTag(gConfirmDialogPage, CONFIRM_MESSAGE_TAG), text.TextId, action);
    FillButtons(OK_TEXT, CANCEL_TEXT, action);
}

void ShowConfirmDialog(const CONFIRM_TEXT& text, uint32_t action)
{
    if (gConfirmDialogPage == nullptr) {
        return;
    }
    KeepFocusedSettingForReturn();
    FillConfirmDialog(text, action);
    ShowDialogPage(false);
}

uint32_t ShowMessageBox(const CONFIRM_TEXT& text, uint8_t kind)
{
    // Without the page there is nothing to answer; a loop would never end.
    if (gConfirmDialogPage == nullptr) {
        return MESSAGE_BOX_NO;
    }
    uint32_t answer = MESSAGE_BOX_NO;
    const bool outermost = CModalPopup::Current() == nullptr;
    {
        CMessageBoxPopup popup(text, kind);
        popup.Run(gConfirmDialogPage);
        answer = popup.Answer();
    }
    if (outermost) {
        ArrangeButtons(false);
        ShowPage(gReturnPageNode, gReturnFocus);
    }
    return answer;
}

namespace {

// One record per nesting depth: a box opened inside another must not overwrite the strings that
// the outer box still shows. The ids of each depth are kept from call to call.
constexpr uint32_t TEXT_BOX_DEPTHS = 4;
CONFIRM_TEXT gTextBoxRecords[TEXT_BOX_DEPTHS] = {};
CONFIRM_TEXT gIdBoxRecords[TEXT_BOX_DEPTHS] = {};
CONFIRM_TEXT gIdsBoxRecord = MakeConfirmText(0, 0);

CONFIRM_TEXT& RecordOfDepth(CONFIRM_TEXT (&records)[TEXT_BOX_DEPTHS])
{
    const uint32_t depth = std::min(CModalPopup::Depth(), TEXT_BOX_DEPTHS - 1);
    records[depth].AllOnes = ~UINT64{0};
    return records[depth];
}

EFI_STATUS AnswerBox(const CONFIRM_TEXT& record, UINT8 kind, UINT8* result)
{
    const uint32_t answer = ShowMessageBox(record, kind);
    if (result != nullptr) {
        *result = static_cast<UINT8>(answer);
    }
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS EFIAPI ShowMessageBoxText(const CHAR16* title, const CHAR16* message, UINT8 kind, UINT8* result)
{
    CONFIRM_TEXT& record = RecordOfDepth(gTextBoxRecords);
    record.TitleId = NewStringInAllLanguages(record.TitleId, title != nullptr ? title : u"");
    record.TextId = NewStringInAllLanguages(record.TextId, message != nullptr ? message : u"");
    return AnswerBox(record, kind, result);
}

EFI_STATUS ShowMessageBoxId(EFI_STRING_ID title, const CHAR16* message, UINT8 kind, UINT8* result)
{
    CONFIRM_TEXT& record = RecordOfDepth(gIdBoxRecords);
    record.TitleId = title;
    record.TextId = NewStringInAllLanguages(record.TextId, message != nullptr ? message : u"");
    return AnswerBox(record, kind, result);
}

EFI_STATUS ShowMessageBoxIds(EFI_STRING_ID title, EFI_STRING_ID message, UINT8 kind, UINT8* result)
{
    gIdsBoxRecord.TitleId = title;
    gIdsBoxRecord.TextId = message;
    return AnswerBox(gIdsBoxRecord, kind, result);
}

uint32_t ConfirmActionOf(const GUI_NODE_DATA* data)
{
    if (data == nullptr || IsAllOnes(data) || data->Class != NODE_CLASS_TEMPLATE_ROW) {
        return 0;
    }
    const auto* node = reinterpret_cast<const TEMPLATE_NODE_DATA*>(data);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->Handler.Extra));
}

void ConfirmDialogOk(GUI_NODE_DATA* data, void*)
{
    if (data == nullptr || IsAllOnes(data)) {
        return;
    }
    const uint32_t action = ConfirmActionOf(data);
    if (action == CONFIRM_MESSAGE_BOX) {
        if (CModalPopup* popup = CModalPopup::Current()) {
            popup->End(MESSAGE_BOX_YES);
        }
        return;
    }
    RunConfirmedAction(action);
}

void ConfirmDialogCancel(GUI_NODE_DATA* data, void*)
{
    if (data == nullptr || IsAllOnes(data)) {
        return;
    }
    const uint32_t action = ConfirmActionOf(data);
    if (action == CONFIRM_MESSAGE_BOX) {
        if (CModalPopup* popup = CModalPopup::Current()) {
            popup->End(MESSAGE_BOX_NO);
        }
        return;
    }
    RunCancelledAction(action);
}

void OnPopupEscape()
{
    if (CModalPopup* popup = CModalPopup::Current(); popup != nullptr && gPopupActive != 0) {
        popup->Escape();
        return;
    }
    if (EscapeFromBootPage()) {
        return;
    }
    // Leaving the password popup forgets what was typed, as its Cancel does.
    if (gPasswordPopupPage != nullptr && GetLastShownPage() == gPasswordPopupPage) {
        ClearPasswordFields();
    }
    ShowPage(gReturnPageNode, gReturnFocus);
}

void FreeNodeTree(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr;) {
        GUI_NODE* next = child->NextSibling;
        FreeNodeTree(child);
        child = next;
    }
    node->FirstChild = nullptr;
    // A data record that was replaced by an engine control's belongs to the engine.
    delete TemplateDataOf(node);
    node->Data = nullptr;
    node->Widget = nullptr;
    node->Element = nullptr;
    FreeNodeTreeAndProperties(node);
}
