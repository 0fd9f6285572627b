// The temperature-to-duty curve of one fan. In the manual mode the user drags the curve's inner
// points, which are the chart's child widgets; every drag is held to a rising staircase with at
// least 5 degrees between neighbours, a tooltip shows the point's temperature and duty, and the page
// is told when a drag ends. The page reads the points back, keeps or reverts them, and switches the
// curve by fan mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gui/framework/event_context.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/fan_curve_block.h"

class CFanCurveChart : public CNodeWidget, private IPointerReceiver {
public:
    static constexpr int32_t PLOT_WIDTH = 495;
    static constexpr int32_t PLOT_HEIGHT = 246;
    static constexpr int32_t LEAST_GAP = 5;
    static constexpr size_t MOST_POINTS = 11;
    static constexpr ARGB CURVE_COLOUR = 0xFFF2B700;
    // The manual mode draws the kept curve under the one being dragged.
    static constexpr ARGB KEPT_CURVE_COLOUR = 0xFFCCCCCC;
    static constexpr ARGB LIVE_CURVE_COLOUR = 0xFFFF0000;
    static constexpr float CURVE_WIDTH = 2.0F;

    static constexpr uint32_t ATTRIBUTE_BLOCK = 361;
    static constexpr uint32_t ATTRIBUTE_ORIGIN_X = 364;
    static constexpr uint32_t ATTRIBUTE_ORIGIN_Y = 365;

    static CFanCurveChart* Create(CElement* parent);

    static int32_t TemperatureOf(int32_t x);
    static int32_t XOfTemperature(int32_t temperature);
    static int32_t DutyOf(int32_t y);

    void Draw(CCanvas& canvas) override;
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_points; }
    bool OnNavigate(uint32_t) override { return false; }
    void OnNotify(uint32_t code) override;
    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    void SetBlock(const uint8_t* bytes);
    const CFanCurveBlock& GetBlock() const { return m_block; }
    void SetFanMode(uint32_t mode);
    uint32_t GetFanMode() const { return m_mode; }
    // The first five points: their X, then their Y.
    void GetPoints(std::array<int32_t, 2 * FAN_CURVE_POINTS>& out) const;
    void CommitPoints();
    void RevertPoints();
    bool WasDragged() const { return m_dragged; }
    size_t PointCount() const { return m_list.size(); }
    CElement* Point(size_t index) const { return index < m_list.size() ? m_list[index] : nullptr; }
    // The end of a drag: the tooltip goes and the page is told.
    void EndDrag();
    // The constraints, as a move of the dragged point runs them.
    void ConstrainTemperature(CElement* point);
    void ConstrainDuty(CElement* point);
    const std::u16string& GetTooltipText() const { return m_tooltipText; }

private:
    // One polyline of a curve from the bottom-left corner to the right edge; with fromBelowSecond the
    // second vertex lies on the bottom edge below the second point.
    void DrawCurve(CCanvas& canvas, const FAN_CURVE_POINTS_XY& curve, ARGB colour, bool fromBelowSecond) const;

    class CChartPointLayout : public ILayoutObserver, public IElementWatcher {
    public:
        explicit CChartPointLayout(CFanCurveChart* owner) : m_owner(owner) {}
        void ElementChanged(CElement*) override {}
        void ChildAdded(CElement* element, CElement* child) override;
        void ChildRemoved(CElement* element, CElement* child) override;
        void Notify(CElement* element, uint64_t bits) override;
        void AddRef() override { ++m_referenceCount; }
        void Release() override
        {
            if (--m_referenceCount == 0) {
                delete this;
            }
        }
        CFanCurveChart* m_owner;

    private:
        virtual ~CChartPointLayout() = default;
        int32_t m_referenceCount = 1;
    };

    explicit CFanCurveChart(CElement* parent);
    ~CFanCurveChart() override;

    // The release that ends a drag reaches the chart through the pointer receivers, since the point
    // being dragged keeps the press to itself.
    void OnPointerMove(int32_t, int32_t, uint32_t) override {}
    void OnPrimaryUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnPointMoved(CElement* point, uint64_t bits);
    int32_t IndexOf(const CElement* point) const;
    void MoveToTemperature(CElement* point, int32_t temperature);
    void ShowTooltip(CElement* point);
    void HideTooltip();

    CElement* m_points = nullptr;
    CChartPointLayout* m_watch = nullptr;
    std::vector<CElement*> m_list;
    CFanCurveBlock m_block;
    uint32_t m_mode = FAN_MODE_MANUAL;
    uint32_t m_value = 0;
    uint8_t m_flag = 0;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    bool m_draggable = true;
    bool m_dragged = false;
    bool m_constraining = false;
    bool m_watchingRelease = false;
    std::u16string m_tooltipText;
};
