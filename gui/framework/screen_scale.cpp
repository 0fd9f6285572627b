#include "gui/framework/screen_scale.h"

float gScaleX = 1.0F;
float gScaleY = 1.0F;

void SetScreenScale(int32_t width, int32_t height)
{
    gScaleX = width > 0 ? static_cast<float>(width) / DESIGN_SCREEN_WIDTH : 1.0F;
    gScaleY = height > 0 ? static_cast<float>(height) / DESIGN_SCREEN_HEIGHT : 1.0F;
}
