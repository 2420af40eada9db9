/*
 * Turns exceptions into plain report text. DescribeWorkerException rethrows the pointer it is
 * given and picks a text by the type caught; the other builders assemble the longer reports from
 * build details, advice on saving and a shared closing paragraph. No state is kept here.
 */
#include "shell/ExceptionReports.h"

#include <new>

#include "shell/BuildInfo.h"
#include "shell/CAppException.h"
#include "value/cex.h"

namespace {

// The verb is the word after "contribute": worker texts for foreign exceptions pass "to", the two
// report builders pass "for".
std::string ContributionLines(const std::string& verb) {
  return "If you want to contribute " + verb +
         " software improvement, you may send us this log text (from the beginning) and the obj "
         "file if you can (it will only be used for debugging purpose).\n"
         "Please send it to " +
         GetSupportAddress() + "\n";
}

constexpr const char* kSaveAndReload =
    "Save your work in a new file, quit Tessora, reload it with Load UV mode";

// What the worker appends to a foreign exception's first line.
std::string ForeignExceptionText(const std::string& firstLine) {
  return firstLine + "\n" + kSaveAndReload + "\n" + ContributionLines("to");
}

}  // namespace

std::string BuildCodeExceptionReport(const NTZR::CCodeEx& exception) {
  std::string text = "TessoraLib Code Exception, compilation date : " + GetBuildDate() + " " +
                     GetBuildTime() + "\n" + "Commit Hash: " + GetBuildSourceRevision() + "\n";
  // Without a custom message the line is left out entirely, so no empty label appears.
  if (!exception.GetCodeMessage().empty()) {
    text += "Custom msg : " + exception.GetCodeMessage() + "\n";
  }
  return text + "\n\n" + ContributionLines("for");
}

std::string BuildProgramExceptionReport() {
  return "Begin program exception Tessora  " + GetBuildVersionText() + " " + GetBuildDate() +
         "\n\n\n"
         "Save your work in a new file and reload with \"Load UV\" mode\n"
         "\n"
         "Sorry for inconveniences.\n"
         "\n\n" +
         ContributionLines("for");
}

std::string DescribeWorkerException(std::exception_ptr exception) {
  try {
    // An exception_ptr does not reveal its type, so rethrowing is how the handlers below get to
    // select on it.
    std::rethrow_exception(exception);
  } catch (const NTZR::CCodeEx& codeException) {
    return BuildCodeExceptionReport(codeException);
  } catch (const NTZR::CEx& libraryException) {
    // The message is passed on as it is, with no advice or contribution lines added.
    return libraryException.GetMessage();
  } catch (const CAppException&) {
    return BuildProgramExceptionReport();
  } catch (const std::bad_alloc& outOfMemory) {
    // This handler has to precede the std::exception one, which would also catch bad_alloc.
    return std::string("Not enough memory (") + outOfMemory.what() + ")\n" + kSaveAndReload +
           ".\n\n";
  } catch (const std::exception& foreign) {
    return ForeignExceptionText(foreign.what());
  } catch (...) {
    // Reached by thrown values outside the std::exception hierarchy, such as an int, which carry
    // no text to quote.
    return ForeignExceptionText("Unknown exception");
  }
}
