#pragma once
// The state of Shift and Ctrl at the time of a command, as the tool-bar layout
// steps and the threshold buttons read it (the keyboard's own state, not that
// of the event that started the command). Tests set the state they need.

bool IsShiftKeyDown();
bool IsControlKeyDown();

// While set, the two functions answer these values instead of the keyboard.
void SetKeyStateOverride(bool shift, bool control);
void ClearKeyStateOverride();
