#pragma once

#include <wx/event.h>

// The five log channels' event kinds: command events queued to the
// application, the log line as their string. Start-up binds them to the
// application's command-event operation, which appends the line to the
// script log in the channel's form and colour.
wxDECLARE_EVENT(EVT_LOG_ECHO, wxCommandEvent);
wxDECLARE_EVENT(EVT_LOG_DEBUG, wxCommandEvent);
wxDECLARE_EVENT(EVT_LOG_INFO, wxCommandEvent);
wxDECLARE_EVENT(EVT_LOG_WARNING, wxCommandEvent);
wxDECLARE_EVENT(EVT_LOG_ERROR, wxCommandEvent);
