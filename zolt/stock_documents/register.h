// register.h - the stock-document routines by name.
#pragma once

namespace zolt::documents {

void registerDocumentRoutines();

}  // namespace zolt::documents
