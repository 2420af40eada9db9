#pragma once

namespace NTZRAppTest {

// CTest runs the window tests side by side; on one shared X server their
// windows cover each other, take each other's focus and pointer, and a
// covered window neither paints nor reads back its pixels. With
// TESSORA_TEST_OWN_DISPLAY set, the first test of a process that needs the
// toolkit starts an X server of its own (Xvfb, which picks a free display
// itself) and points DISPLAY at it; the server ends with the process.
// Without the variable, or when Xvfb cannot start, DISPLAY stays as it was.
void UseOwnDisplayWhenAsked();

}  // namespace NTZRAppTest
