// Widgets: the controllers attached to elements as their delegates. CWidget is the root class,
// CRootWidget holds the screen and page elements, CElementWidget owns its element and an inner content
// element, and CContainer is the base of every widget that the factory creates for a page node.
// Widgets are reference-counted; the element that holds a widget as delegate keeps one reference.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/input/input_actions.h"
#include "gui/framework/animation.h"
#include "gui/framework/command_handler.h"
#include "gui/framework/element.h"
#include "gui/framework/trackers.h"

// One record per class; IsKindOf compares with it and does not walk the base classes.
struct CLASS_INFO {
    const char* Name;
};

// The class of text labels: setting an element's text colour recolours the labels below it.
extern const CLASS_INFO TEXT_LABEL_CLASS;

// Notifications between elements and widgets.
constexpr uint32_t NOTIFY_NAV_LEFT = 0x9006;
constexpr uint32_t NOTIFY_NAV_RIGHT = 0x9007;
constexpr uint32_t NOTIFY_NAV_UP = 0x9008;
constexpr uint32_t NOTIFY_NAV_DOWN = 0x9009;
constexpr uint32_t NOTIFY_FOCUS_MOVED = 0x900C;
constexpr uint32_t NOTIFY_NAV_TAB = 0x900D;
constexpr uint32_t NOTIFY_NAV_PAGE_UP = 0x9010;
constexpr uint32_t NOTIFY_NAV_PAGE_DOWN = 0x9011;
constexpr uint32_t NOTIFY_NAV_HOME = 0x9012;
constexpr uint32_t NOTIFY_NAV_END = 0x9013;
constexpr uint32_t NOTIFY_FOCUS = 0x10001;
constexpr uint32_t NOTIFY_BLUR = 0x10002;
constexpr uint32_t NOTIFY_POINTER_ENTER = 0x10003;
constexpr uint32_t NOTIFY_POINTER_LEAVE = 0x10004;

class CWidget {
public:
    void AddRef() { ++m_referenceCount; }
    void Release();
    int32_t ReferenceCount() const { return m_referenceCount; }

    CElement* GetElement() const { return m_element; }
    bool IsKindOf(const CLASS_INFO* info) const { return m_classInfo != nullptr && m_classInfo == info; }
    void SetClassInfo(const CLASS_INFO* info) { m_classInfo = info; }
    const CLASS_INFO* GetClassInfo() const { return m_classInfo; }

    // Called by the element that takes this widget as delegate, and by that element as it dies.
    void AttachElement(CElement* element);
    void DetachElement(CElement* element);

    virtual void Draw(CCanvas& canvas);
    // Pointer handlers get coordinates relative to the receiving element; the defaults bubble to the
    // parent element, so an event no widget handles travels up the tree.
    virtual void OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnPointerUpOutside(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnPointerAux(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnPointerDrag(int32_t, int32_t, uint32_t, CElement*) {}
    virtual void OnSecondaryDown(int32_t, int32_t, uint32_t, CElement*) {}
    virtual void OnSecondaryUp(int32_t, int32_t, uint32_t, CElement*) {}
    virtual void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target);
    virtual bool OnNavigate(uint32_t) { return false; }
    virtual void OnFocus() {}
    virtual void OnBlur() {}
    virtual void OnXChanged() {}
    virtual void OnYChanged() {}
    virtual void OnWidthChanged() {}
    virtual void OnHeightChanged() {}
    virtual void OnTimer(uint64_t) {}
    virtual int64_t OnHookA() { return 0; }
    virtual void OnHookB() {}
    virtual void OnNotify(uint32_t) {}
    virtual void SyncFocusPathFlag() {}

    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

protected:
    CWidget() = default;
    virtual ~CWidget();

    // Creates this widget's element under the parent, with this widget as its delegate.
    void CreateOwnElement(CElement* parent);

private:
    const CLASS_INFO* m_classInfo = nullptr;
    CElement* m_element = nullptr;
    int32_t m_referenceCount = 1;
};

class CRootWidget : public CWidget {
public:
    // Builds the screen element (screen-sized, no parent) and the page element under it.
    static CRootWidget* Create(int32_t width, int32_t height);
    CElement* GetScreenElement() const { return m_screenElement; }
    CElement* GetPageElement() const { return GetElement(); }
    int32_t GetScreenWidth() const { return m_screenWidth; }
    int32_t GetScreenHeight() const { return m_screenHeight; }
    // Tears the whole tree down; the root widget goes with its page element.
    void Destroy();

private:
    CRootWidget() = default;
    ~CRootWidget() override;

    CElement* m_screenElement = nullptr;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
};

// What a widget tells about a drag in progress.
struct DRAG_STATE {
    bool Dragging = false;
    bool Flinging = false;
    int32_t ElementX = 0;
    int32_t ElementY = 0;
};

class CElementWidget : public CWidget {
public:
    void Draw(CCanvas& canvas) override;
    // With a tracker switched on, a press and release drive it; otherwise they go to the parent.
    void OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void SetDragEnabled(bool on);
    void SetResizeEnabled(bool on);
    void SetScrollEnabled(bool on);
    CDragTracker& DragTracker() { return m_drag; }
    CResizeTracker& ResizeTracker() { return m_resize; }
    CKineticScroller& Scroller() { return m_scroller; }
    void GetDragState(DRAG_STATE& state) const;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    CElement* GetContentElement() const { return m_contentElement; }

    void SetFillColour(ARGB colour) { m_fillColour = colour; }
    void SetFrameColour(ARGB colour) { m_frameColour = colour; }
    void SetShadowColour(ARGB colour) { m_shadowColour = colour; }
    void SetCornerRadius(int32_t radius) { m_cornerRadius = radius; }
    void SetInset(int32_t inset) { m_inset = inset; }
    ARGB GetFillColour() const { return m_fillColour; }
    ARGB GetFrameColour() const { return m_frameColour; }

protected:
    explicit CElementWidget(CElement* parent);
    ~CElementWidget() override = default;

    int32_t m_horizontalMargin = 30;
    int32_t m_verticalMargin = 30;
    ARGB m_fillColour = 0x80FFFFFF;
    ARGB m_frameColour = 0xFF404040;
    ARGB m_shadowColour = 0xFF000000;
    int32_t m_cornerRadius = 5;
    int32_t m_inset = 10;

private:
    void UpdatePointerAcceptance();

    // The content element is a child of this widget's element, so the tree owns it.
    CElement* m_contentElement = nullptr;
    bool m_dragEnabled = false;
    bool m_resizeEnabled = false;
    bool m_scrollEnabled = false;
    CDragTracker m_drag;
    CResizeTracker m_resize;
    CKineticScroller m_scroller{TRACK_VERTICAL};
};

enum CONTAINER_STATE : uint32_t {
    STATE_ACTIVE = 0,
    STATE_INACTIVE = 1,
    STATE_HIDDEN = 2,
};

// The colours of one visual state; 0 keeps the current colour.
struct STATE_COLOURS {
    ARGB Normal;
    ARGB Focused;
    ARGB Inactive;
    ARGB Hover;
    ARGB HoverFocused;
};

struct GUI_PROPERTY;
struct NODE_EDIT_DATA;

// Cleared while a page animation runs; whatever refreshes pages waits until it is set again.
extern bool gPageAnimationIdle;

class CContainer : public CElementWidget, private IAnimationListener {
public:
    static CContainer* Create(CElement* parent);

    // Applies a node's attribute list in order; subclasses take their own ids and pass the rest here.
    virtual void ApplyAttributes(const GUI_PROPERTY* list);
    // A number that an attribute stored for subclasses (0 when none was given).
    uint32_t GetStoredAttribute(uint32_t id) const;

    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnNotify(uint32_t code) override;
    void SyncFocusPathFlag() override;

    void SetData(void* record) { m_dataRecord = record; }
    void* GetData() const { return m_dataRecord; }
    // The handler and its data record, which becomes the widget's data.
    void SetCommandHandler(GUI_COMMAND_HANDLER handler, void* data)
    {
        m_commandHandler = handler;
        m_dataRecord = data;
    }
    GUI_COMMAND_HANDLER GetCommandHandler() const { return m_commandHandler; }
    // A handler and a real data record (neither NULL nor all ones).
    bool HasCommandHandler() const;
    // Calls the handler with the data record; the widget and its element stay alive through the call
    // even when the handler takes its page down, so the caller re-reads what it needs afterwards.
    void SendEvent(uint32_t code, void* argument);
    // What a page node gives its widget: how to read and edit the value, the value itself, and its
    // view state. Classes that show a value take the ones they need.
    virtual void SetValueKind(uint32_t) {}
    virtual void SetItems(std::span<const uint8_t>) {}
    virtual void SetEditKind(uint32_t) {}
    virtual void SetEditData(const NODE_EDIT_DATA&) {}
    virtual void SetState(uint32_t state);
    // Where the widgets of a page node's children go: the inner element, unless the class puts them
    // elsewhere (NULL when it takes none).
    virtual CElement* GetChildContentElement() const { return CElementWidget::GetContentElement(); }
    uint32_t GetState() const { return m_state; }
    void SetFocusable(bool focusable);
    void RegisterFocus();
    bool IsHovered() const { return m_hover; }
    bool IsFocused() const { return m_focused; }
    bool IsOnFocusPath() const { return m_onFocusPath; }
    void SetFrameColours(const STATE_COLOURS& colours) { m_frameColours = colours; }
    void SetFillColours(const STATE_COLOURS& colours) { m_fillColours = colours; }
    void ApplyStateColours();

    // Scrolling a child into view: align 1 puts the child at the start of the viewport, 2 at its end.
    void AnimateScrollTo(CElement* content, CElement* child, CElement* viewport, int32_t offset, int32_t axis,
                         int32_t align);
    void ScrollTo(CElement* content, CElement* child, CElement* viewport, int32_t offset, int32_t align);
    CAnimation& Animator() { return m_animator; }

protected:
    explicit CContainer(CElement* parent);
    ~CContainer() override = default;

private:
    void OnAnimationProgress(uint32_t argument, double eased) override;
    void PostToDelegateAncestor(uint32_t code);
    bool ShowsCommandCursor() const;
    void StoreAttribute(uint32_t id, uint32_t value);

    uint32_t m_state = STATE_ACTIVE;
    bool m_hover = false;
    bool m_focused = false;
    bool m_onFocusPath = false;
    void* m_dataRecord = nullptr;
    GUI_COMMAND_HANDLER m_commandHandler = nullptr;
    STATE_COLOURS m_frameColours = {0xFFFFFFFF, 0xFFF2B700, 0, 0xFFF2B700, 0};
    STATE_COLOURS m_fillColours = {0x33FFFFFF, 0x33FFFFFF, 0x0CFFFFFF, 0x33FFFFFF, 0};
    CAnimation m_animator;
    struct STORED_ATTRIBUTE {
        uint32_t Id;
        uint32_t Value;
    };
    std::vector<STORED_ATTRIBUTE> m_storedAttributes;
    CElementRef m_scrolled;
    int32_t m_restX = 0;
    int32_t m_restY = 0;
    int32_t m_targetX = 0;
    int32_t m_targetY = 0;
};

// The resource image file of the front end, and the two cursor images in it.
extern const uint8_t RESOURCE_IMAGE_FILE_GUID[16];
constexpr uint16_t IMAGE_CURSOR = 2560;
constexpr uint16_t IMAGE_CURSOR_COMMAND = 2561;
