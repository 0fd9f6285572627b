// The date and time pickers. Closed, a picker shows its value's text; Enter opens an editor in its
// place: three fields, each with a step-up button above and a step-down button below, and "Set" and
// "Cancel". The editor changes working copies; "Set" or Enter writes them into the value record and
// hands the record to the page, "Cancel", Esc or a release elsewhere closes without writing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/containers/flow_layout.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/node_widget.h"
#include "uefi.h"

// The arguments of the tick events that tell the page the editor opened or closed.
constexpr uint32_t PICKER_EVENT_EDITOR_OPENED = 3001;
constexpr uint32_t PICKER_EVENT_EDITOR_CLOSED = 3002;

class CFieldPicker : public CNodeWidget {
public:
    static constexpr size_t FIELDS = 3;
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr int32_t DEFAULT_LABEL_WIDTH = 300;
    static constexpr ARGB FIELD_TEXT_COLOUR = 0xFF404040;

    static constexpr uint32_t ATTRIBUTE_VALUE_ALIGN = 312;
    static constexpr uint32_t ATTRIBUTE_LABEL_X = 333;
    static constexpr uint32_t ATTRIBUTE_LABEL_RESERVE = 334;
    static constexpr uint32_t ATTRIBUTE_FIELD_WIDTH = 527;
    static constexpr uint32_t ATTRIBUTE_FIELD_HEIGHT = 528;
    // The images of the step-up, step-down, "Set" and "Cancel" buttons, each in a normal, a hover
    // and a focused look: a file alone (its own image), or a file and an index into it. Without a
    // file attribute the index names an image of the resource image file.
    enum IMAGE_GROUP : size_t {
        GROUP_STEP_UP = 0,
        GROUP_STEP_DOWN = 1,
        GROUP_SET = 2,
        GROUP_CANCEL = 3,
        GROUPS = 4,
    };
    enum IMAGE_LOOK : size_t {
        IMAGE_NORMAL = 0,
        IMAGE_HOVER = 1,
        IMAGE_FOCUSED = 2,
        IMAGE_LOOKS = 3,
    };
    static constexpr uint32_t ATTRIBUTE_IMAGE_FILE[GROUPS][IMAGE_LOOKS] = {
        {519, 521, 522}, {523, 525, 526}, {529, 531, 532}, {533, 535, 536}};
    static constexpr uint32_t ATTRIBUTE_INDEXED_FILE[GROUPS][IMAGE_LOOKS] = {
        {565, 567, 568}, {569, 571, 573}, {574, 576, 577}, {578, 580, 581}};
    static constexpr uint32_t ATTRIBUTE_IMAGE_INDEX[GROUPS][IMAGE_LOOKS] = {
        {582, 584, 585}, {586, 588, 589}, {590, 592, 593}, {594, 596, 597}};

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override
    {
        return m_valueLabel != nullptr ? m_valueLabel->GetElement() : nullptr;
    }
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    // The value is an EFI_TIME record; a shorter one is ignored and the old text stays.
    void SetItems(std::span<const uint8_t> value) override;
    void SetState(uint32_t state) override;

    void OnClick(int32_t, int32_t, uint32_t, CElement*) override {}
    void OnPointerEnter(int32_t, int32_t, uint32_t, CElement*) override {}
    void OnPointerLeave(int32_t, int32_t, uint32_t, CElement*) override {}
    void OnPointerUpOutside(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    bool IsOpen() const { return m_open; }
    const EFI_TIME& GetRecord() const { return m_record; }
    const std::u16string& GetValueText() const { return m_valueText; }
    const std::u16string& GetFieldText(size_t field) const { return m_fieldTexts[field]; }
    int32_t GetWorking(size_t field) const { return m_working[field]; }
    // The editor's member that has the editor's focus: a field 0-2, "Set" 3 or "Cancel" 4.
    size_t GetCurrent() const { return m_current; }
    CButton* GetSetButton() const { return m_set; }
    CButton* GetStepButton(size_t field, bool up) const { return up ? m_up[field] : m_down[field]; }
    CButton* GetCancelButton() const { return m_cancel; }
    const LOOK_IMAGE& GetImage(size_t group, size_t look) const { return m_images[group][look]; }
    CElement* GetEditor() const { return m_editor; }
    void ApplyPickerColours();

protected:
    static constexpr size_t SET = FIELDS;
    static constexpr size_t CANCEL = FIELDS + 1;

    explicit CFieldPicker(CElement* parent);
    ~CFieldPicker() override;

    // What differs between the date and the time: the fields' values, texts and steps.
    virtual void TakeWorking(const EFI_TIME& record) = 0;
    virtual void WriteWorking(EFI_TIME& record) const = 0;
    virtual std::u16string FormatField(size_t field) const = 0;
    virtual void StepField(size_t field, bool up) = 0;

    std::array<int32_t, FIELDS> m_working{};

private:
    struct STEP_BINDING {
        CFieldPicker* Picker;
        size_t Field;
        bool Up;
    };

    static void OnStepCommand(void* data, uint32_t* code, void* argument);
    static void OnSet(void* data, uint32_t* code, void* argument);
    static void OnCancel(void* data, uint32_t* code, void* argument);
    CButton* MakeButton(GUI_COMMAND_HANDLER handler, void* data);
    void OpenEditor();
    void CloseEditor();
    void Commit();
    void Cancel();
    void Step(size_t field, bool up);
    void ShowField(size_t field);
    void MoveTo(size_t member);
    void SetMembersState(uint32_t state);
    void SendTick(uint32_t argument);
    bool IsMember(const CElement* element) const;
    // Takes an image attribute; false when the id is none of them.
    bool TakeImageAttribute(const GUI_PROPERTY& p);
    void ApplyImage(size_t group, size_t look);

    CTextLabel* m_valueLabel = nullptr;
    CElement* m_editor = nullptr;
    CFlowLayout* m_flow = nullptr;
    std::array<CButton*, FIELDS> m_up{};
    std::array<CTextLabel*, FIELDS> m_fields{};
    std::array<CButton*, FIELDS> m_down{};
    std::array<STEP_BINDING, 2 * FIELDS> m_bindings{};
    CButton* m_set = nullptr;
    CButton* m_cancel = nullptr;
    std::array<std::array<LOOK_IMAGE, IMAGE_LOOKS>, GROUPS> m_images{};
    std::u16string m_valueText;
    std::array<std::u16string, FIELDS> m_fieldTexts;
    EFI_TIME m_record = {};
    bool m_hasRecord = false;
    uint32_t m_valueKind = 0;
    bool m_open = false;
    size_t m_current = 0;
    int32_t m_lastEditorHeight = -1;
    int32_t m_fieldWidth = 0;
    int32_t m_fieldHeight = 0;
};

class CDatePicker : public CFieldPicker {
public:
    static constexpr int32_t FIRST_YEAR = 1990;
    static constexpr int32_t LAST_YEAR = 2100;

    static CDatePicker* Create(CElement* parent);

private:
    explicit CDatePicker(CElement* parent) : CFieldPicker(parent) {}
    void TakeWorking(const EFI_TIME& record) override;
    void WriteWorking(EFI_TIME& record) const override;
    std::u16string FormatField(size_t field) const override;
    void StepField(size_t field, bool up) override;
};

class CTimePicker : public CFieldPicker {
public:
    static CTimePicker* Create(CElement* parent);

private:
    explicit CTimePicker(CElement* parent);
    void TakeWorking(const EFI_TIME& record) override;
    void WriteWorking(EFI_TIME& record) const override;
    std::u16string FormatField(size_t field) const override;
    void StepField(size_t field, bool up) override;
};
