/*
 * Answers whether Shift or Ctrl is down, from the keyboard or, while one is set, from an override
 * held in one atomic value.
 */
#include "document/KeyState.h"

#include <QGuiApplication>

#include <atomic>

namespace {
std::atomic<int> g_override{-1};  // -1: none; else bit 0 Shift, bit 1 Ctrl

Qt::KeyboardModifiers Modifiers()
{
    return QGuiApplication::queryKeyboardModifiers();
}
}  // namespace

bool IsShiftKeyDown()
{
    // Loaded once, so test and answer agree if the override changes in between.
    const int o = g_override.load();
    if (o >= 0)
        return (o & 1) != 0;
    return (Modifiers() & Qt::ShiftModifier) != 0;
}

bool IsControlKeyDown()
{
    const int o = g_override.load();
    if (o >= 0)
        return (o & 2) != 0;
    return (Modifiers() & Qt::ControlModifier) != 0;
}

void SetKeyStateOverride(bool shift, bool control)
{
    g_override = (shift ? 1 : 0) | (control ? 2 : 0);
}

void ClearKeyStateOverride()
{
    g_override = -1;
}
