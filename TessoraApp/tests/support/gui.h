#pragma once

namespace NTZRAppTest {

// Starts the toolkit once for the window tests; false when there is no
// display (the test then skips).
bool EnsureGui();

}  // namespace NTZRAppTest
