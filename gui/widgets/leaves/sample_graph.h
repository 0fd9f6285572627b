// A small read-only picture on the dashboard: a history of readings, one 16-bit sample per pixel
// column with the area under it filled and the line on top, or the fan curve of the current fan
// mode from the fan page's curve block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/framework/animation.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/fan_curve_block.h"

class CSampleGraph : public CNodeWidget {
public:
    static constexpr ARGB LINE_COLOUR = 0x77FFFFFF;
    // The image under the history line, in the graph's image file (the resource image file by
    // default).
    static constexpr uint16_t FILL_IMAGE = 1838;
    static constexpr ARGB DEFAULT_CURVE_COLOUR = 0xFFF2B700;
    static constexpr size_t SETTINGS_SIZE = 16;
    static constexpr size_t SCALE_AT = 6;

    static constexpr uint32_t ATTRIBUTE_FAN_BLOCK = 361;
    static constexpr uint32_t ATTRIBUTE_ORIGIN_X = 364;
    static constexpr uint32_t ATTRIBUTE_ORIGIN_Y = 365;
    static constexpr uint32_t ATTRIBUTE_SETTINGS = 387;
    static constexpr uint32_t ATTRIBUTE_CURVE_COLOUR = 389;

    static CSampleGraph* Create(CElement* parent);

    void Draw(CCanvas& canvas) override;
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return GetElement(); }

    // The 16-byte settings: byte 0 selects the fan-curve picture, bytes 6-7 the sample scale.
    void SetSettings(const uint8_t* settings);
    void SetFanBlock(const uint8_t* block);
    // One sample per pixel column, as many as the graph is wide; later ones are dropped.
    void SetSamples(std::span<const uint16_t> samples);
    std::span<const uint16_t> GetSamples() const { return m_samples; }
    // The sample's height in the picture, kept inside the graph.
    int32_t SampleY(uint16_t sample) const;
    bool ShowsFanCurve() const { return m_fanPicture; }
    // Starts the page's periodic tick, in steps of 100 ms.
    void StartTicks(int32_t period);

private:
    class CTick : public ITimerCallback {
    public:
        explicit CTick(CSampleGraph* owner) : m_owner(owner) {}
        void OnTimer() override { m_owner->SendEvent(GUI_EVENT_TICK, nullptr); }

    private:
        CSampleGraph* m_owner;
    };

    explicit CSampleGraph(CElement* parent) : CNodeWidget(parent) {}
    ~CSampleGraph() override;

    void DrawHistory(CCanvas& canvas) const;
    void DrawFanCurve(CCanvas& canvas) const;

    std::vector<uint16_t> m_samples;
    CFanCurveBlock m_block;
    CStateLooks m_looks;
    bool m_fanPicture = false;
    uint16_t m_scale = 0;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    ARGB m_curveColour = DEFAULT_CURVE_COLOUR;
    CTick m_tick{this};
    uint32_t m_timer = CTimerManager::NO_TIMER;
};
