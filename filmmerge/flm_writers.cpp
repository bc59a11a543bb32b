// Film writers: RS-274D films joined by the concatenation library, RS-274X films written part
// by part and then joined, MDA films written as part chains.
#include "filmmerge/flm_job.h"

int CFilmJob::OpenListFile(const std::string &) { return 0; }
int CFilmJob::AddListLine(const std::string &) { return 0; }
int CFilmJob::ConcatenateList() { return 0; }
int CFilmJob::WriteRs274dFilms() { return 108; }
int CFilmJob::WriteRs274xFilms() { return 108; }
int CFilmJob::WriteMdaFilms() { return 108; }
