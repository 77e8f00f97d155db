/*
 * Builds the fixed colour set of each metric. Every factory passes a main colour and a darker one
 * to setOf(), which derives the remaining fields, so a metric's colours are changed in one call.
 */
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"

namespace vyra {

namespace {

ActivityColorSet setOf(int r, int g, int b, int darkR, int darkG, int darkB)
{
    Color text = Color::rgb255(r, g, b);
    // The main colour serves as both the text and the light end of the gradient, and at 0.2 alpha
    // as the button background. The order must match the struct's fields.
    return { text, Color::rgb255(darkR, darkG, darkB), text, Color::rgb255(r, g, b, 0.2) };
}

}

ActivityColorSet ActivityColorSet::calorie()
{
    return setOf(250, 17, 79, 224, 0, 21);
}
ActivityColorSet ActivityColorSet::brisk()
{
    return setOf(166, 255, 0, 54, 232, 0);
}
ActivityColorSet ActivityColorSet::sedentary()
{
    return setOf(0, 229, 255, 0, 186, 224);
}
ActivityColorSet ActivityColorSet::distance()
{
    return setOf(255, 214, 0, 255, 160, 0);
}
ActivityColorSet ActivityColorSet::elapsedTime()
{
    return setOf(255, 230, 32, 235, 190, 0);
}
ActivityColorSet ActivityColorSet::pace()
{
    return setOf(90, 200, 250, 0, 150, 230);
}
ActivityColorSet ActivityColorSet::heartRate()
{
    return setOf(255, 69, 58, 224, 20, 40);
}
ActivityColorSet ActivityColorSet::noMetric()
{
    return setOf(160, 160, 166, 100, 100, 106);
}

}
