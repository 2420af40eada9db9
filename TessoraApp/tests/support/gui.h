#pragma once

namespace NTZRAppTest {

// Starts the toolkit once for the window tests; false when there is no
// display (the test then skips). From then on a toolkit assert fails the
// running test instead of opening its modal box.
bool EnsureGui();

}  // namespace NTZRAppTest
