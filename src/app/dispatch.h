// The start of every query: what the typed input is, and the account lookup of an account ID.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/endpoints.h"

namespace vantoq::app {

enum class InputKind {
    AccountId,
    VideoLink,
    UserLink,
    MusicLink,
    ChallengeLink,
    UnknownLink,
};

// Text without "//" is an account ID; a link is told by the markers in its redirect headers,
// which are only asked for then.
InputKind classify_input(std::string_view input,
                         const std::function<std::string()>& redirect_headers);

// The first routine of every query chain: logs what the input is and starts the worker for it.
void dispatch_query(QueryTool& tool, const Endpoints& endpoints);
// Looks up the typed account's UID, then starts the posts and likes worker.
void resolve_uid_from_account_id(QueryTool& tool, const Endpoints& endpoints);

// The dispatcher that a QueryTool starts for every "查询".
inline ThreadRoutine query_dispatcher(const Endpoints& endpoints) {
    return with_endpoints(dispatch_query, endpoints);
}

}  // namespace vantoq::app
