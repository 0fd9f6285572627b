// The fan page's curve data as the fan chart and the sample graph read it: a 224-byte block with the
// fan id, the chosen mode, a value and a flag that the chart writes back, and five curves of five
// points, one per fan mode, in pixels of the chart's plot.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

constexpr size_t FAN_CURVE_BLOCK_SIZE = 224;
constexpr size_t FAN_CURVE_POINTS = 5;
constexpr uint32_t FAN_MODE_MANUAL = 3;
constexpr uint32_t FAN_MODES = 5;

struct FAN_CURVE_POINTS_XY {
    int32_t X[FAN_CURVE_POINTS];
    int32_t Y[FAN_CURVE_POINTS];
};
static_assert(sizeof(FAN_CURVE_POINTS_XY) == 40);

class CFanCurveBlock {
public:
    static constexpr size_t FAN_ID_AT = 0;
    static constexpr size_t MODE_AT = 4;
    static constexpr size_t VALUE_AT = 8;
    static constexpr size_t FLAG_AT = 13;
    // The curve of modes 0, 1, 2, 3 (manual) and 4, by mode.
    static constexpr size_t CURVE_AT[FAN_MODES] = {16, 96, 56, 176, 136};

    void Assign(const uint8_t* bytes) { std::memcpy(m_bytes.data(), bytes, m_bytes.size()); }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    uint32_t Read32(size_t at) const
    {
        uint32_t value = 0;
        std::memcpy(&value, m_bytes.data() + at, sizeof(value));
        return value;
    }
    void Write32(size_t at, uint32_t value) { std::memcpy(m_bytes.data() + at, &value, sizeof(value)); }
    uint8_t Flag() const { return m_bytes[FLAG_AT]; }
    void SetFlag(uint8_t flag) { m_bytes[FLAG_AT] = flag; }
    // A mode outside 0-4 has no curve.
    bool ReadCurve(uint32_t mode, FAN_CURVE_POINTS_XY& curve) const
    {
        if (mode >= FAN_MODES) {
            return false;
        }
        std::memcpy(&curve, m_bytes.data() + CURVE_AT[mode], sizeof(curve));
        return true;
    }
    void WriteCurve(uint32_t mode, const FAN_CURVE_POINTS_XY& curve)
    {
        if (mode < FAN_MODES) {
            std::memcpy(m_bytes.data() + CURVE_AT[mode], &curve, sizeof(curve));
        }
    }

private:
    std::array<uint8_t, FAN_CURVE_BLOCK_SIZE> m_bytes{};
};
