#include "gui/pages/advanced_pages.h"

#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "gui/pages/advanced_root.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_catalogue.h"

namespace {

// The string as the value bytes of a text item: UTF-16 with its terminator.
std::vector<uint8_t> StringValue(EFI_STRING_ID id)
{
    CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, id, nullptr);
    if (text == nullptr) {
        return {};
    }
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    std::vector<uint8_t> bytes((length + 1) * sizeof(CHAR16));
    std::memcpy(bytes.data(), text, bytes.size());
    (void)gBS->FreePool(text);
    return bytes;
}

} // namespace

void FillTemplateTexts(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    const TEMPLATE_NODE_DATA* data = TemplateDataOf(node);
    if (data != nullptr && data->Handler.TextId != 0 && node->Widget != nullptr) {
        const std::vector<uint8_t> value = StringValue(static_cast<EFI_STRING_ID>(data->Handler.TextId));
        if (value.empty()) {
            // A missing string leaves the node as it was.
        } else if (node->Type == NODE_TEXT_ITEM) {
            auto* item = static_cast<CTextItem*>(node->Widget);
            item->SetValueKind(VALUE_STRING);
            item->SetItems(value);
        } else if (node->Type == NODE_BUTTON) {
            auto* button = static_cast<CButton*>(node->Widget);
            button->SetValueKind(VALUE_STRING);
            button->SetItems(value);
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        FillTemplateTexts(child);
    }
}

EFI_STATUS BuildAdvancedPages(bool removeLogo)
{
    if (gAdvancedRootNode != nullptr) {
        return EFI_SUCCESS;
    }
    RegisterWidgetClasses();
    PAGE_TEMPLATE root = AdvancedRootTemplate();
    gAdvancedRootNode = BuildPageFromLayout(root, removeLogo);
    return gAdvancedRootNode != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

void ShowAdvancedRoot()
{
    if (gAdvancedRootNode == nullptr) {
        return;
    }
    ShowPage(gAdvancedRootNode, nullptr);
    FillTemplateTexts(gAdvancedRootNode);
}

void EndAdvancedPages()
{
    if (gAdvancedRootNode == nullptr) {
        return;
    }
    DestroyNodeWidgets(gAdvancedRootNode);
    FreeTemplatePage(gAdvancedRootNode);
    gAdvancedRootNode = nullptr;
}
