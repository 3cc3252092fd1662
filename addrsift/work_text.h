#pragma once
// The per-file pipeline of a scan, in process: what the work file holds
// for each file after the sed stages around the preprocessor, with the
// preprocessor run once for a batch of files.
#include <string>
#include <string_view>
#include <vector>

#include "batch_preprocess.h"
#include "definitions.h"
#include "text_locale.h"

/// For each file's contents, the text the pipeline's last stage writes to
/// the work file (its preprocessed text without the first line), or the
/// preprocessor's limit it reached, or in failed that its run failed
/// otherwise. False with err set when the preprocessor cannot be run.
/// quiet: the contents go through quiet_text first, as -S has them.
bool work_texts(batch_preprocessor& cpp, const std::vector<std::string_view>& contents, text_encoding encoding,
                definitions_mode definitions, std::vector<std::string>* texts, std::vector<limit_hit>* hits,
                std::vector<bool>* failed, std::string* err, bool quiet = false);
