// Rectangles of the 2D library: float rectangles in device or canvas pixels, integer ones for bitmap sections.
#pragma once

#include <algorithm>
#include <cstdint>

struct RECT_F {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    constexpr float Width() const { return Right - Left; }
    constexpr float Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
    constexpr bool Intersects(const RECT_F& other) const
    {
        return !IsEmpty() && !other.IsEmpty() && Left < other.Right && other.Left < Right && Top < other.Bottom &&
               other.Top < Bottom;
    }
    constexpr RECT_F IntersectedWith(const RECT_F& other) const
    {
        return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
                std::min(Bottom, other.Bottom)};
    }
    constexpr RECT_F UnitedWith(const RECT_F& other) const
    {
        if (IsEmpty()) {
            return other;
        }
        if (other.IsEmpty()) {
            return *this;
        }
        return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
                std::max(Bottom, other.Bottom)};
    }
    constexpr RECT_F Translated(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    constexpr RECT_F Outset(float d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
    constexpr bool operator==(const RECT_F&) const = default;
};

struct RECT_I {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
    constexpr RECT_I IntersectedWith(const RECT_I& other) const
    {
        return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
                std::min(Bottom, other.Bottom)};
    }
    constexpr bool operator==(const RECT_I&) const = default;
};
