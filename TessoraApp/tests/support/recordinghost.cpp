/*
 * Stands in for the application: each command is recorded, then answered from tables keyed by
 * command id. Construction registers the host globally and destruction unregisters it, so features
 * reach it only while it lives.
 */
#include "support/recordinghost.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "value/cex.h"

namespace NTZRAppTest {

CRecordingHost::CRecordingHost() : root(std::make_unique<CRecordingAppFeature>()) {
  root->m_longName = "Tessora";
  for (const char* name : {"Lib", "Prefs", "Vars"}) {
    root->Add(name, NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  }
  SetAppHost(this);
}

// The body runs before the members are destroyed, so root still exists when the host is
// unregistered.
CRecordingHost::~CRecordingHost() { SetAppHost(nullptr); }

CCommandRequest CRecordingHost::ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                               unsigned, bool) {
  // A copy, so the record keeps the parameters as they were at the call. It is made before the
  // throws below, so failing commands are recorded too.
  commands.push_back({id, NTZR::CRef(parameters.Clone()), echo});
  // Runs before the lookups, so the callback can still set this call's answer or error.
  if (onExecute) onExecute(id);
  if (auto error = libraryErrors.find(id); error != libraryErrors.end()) {
    throw NTZR::CEx(error->second);
  }
  if (auto error = foreignErrors.find(id); error != foreignErrors.end()) {
    throw std::runtime_error(error->second);
  }
  CCommandRequest request;
  auto immediate = immediateAnswers.find(id);
  request.immediate = immediate != immediateAnswers.end()
                          ? NTZR::CRef(immediate->second->Clone())
                          : NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // The promise is already fulfilled, so waiting on the result returns at once.
  if (auto worker = workerAnswers.find(id); worker != workerAnswers.end()) {
    std::promise<NTZR::CRef> result;
    result.set_value(NTZR::CRef(worker->second->Clone()));
    request.workerResult = result.get_future().share();
  }
  return request;
}

CFeature& CRecordingHost::AddCommand(int id, const std::string& idName) {
  auto* feature = new CFeature();
  feature->m_id = id;
  feature->m_type = CFeature::TYPE_SCRIPT_COMMAND;
  feature->m_idName = idName;
  feature->m_scriptingName = CFeature::MakeScriptingName(idName);
  root->AddChild(feature);
  return *feature;
}

void ExpectOnlyHelpFileError(const CRecordingHost& host, const std::string& path) {
  // A wrong count returns here, before messages[0] is read.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first,
            "Sorry, the help file : " + path +
                "  could not be opened for writing. Verify that you have correct access rights.");
  EXPECT_EQ(host.messages[0].second, "Help file generation error");
  EXPECT_TRUE(host.launches.empty());
}

}  // namespace NTZRAppTest
