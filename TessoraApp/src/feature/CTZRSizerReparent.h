#pragma once

class wxSizer;
class wxWindow;

// Reparents to container every window the sizer holds, also inside nested
// sizers at any depth, in item order; spacers are skipped. The containers
// call it before they take a sizer made with another parent.
void ReparentSizerWindows(wxSizer* sizer, wxWindow* container);
