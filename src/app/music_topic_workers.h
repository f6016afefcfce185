#pragma once

#include "app/endpoints.h"

namespace vantoq::app {

// List the videos of the music track or the topic behind the typed share link; the music
// worker ends by putting the track's address on the clipboard, the topic worker by logging the
// topic's name.
void query_music_videos(QueryTool& tool, const Endpoints& endpoints);
void query_challenge_videos(QueryTool& tool, const Endpoints& endpoints);

}  // namespace vantoq::app
