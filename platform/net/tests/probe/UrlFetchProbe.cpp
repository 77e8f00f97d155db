// Tests: fetches one URL in a process of its own, on the given root, with only what that root holds (the anchors
// folder and the resolve file) to trust and reach the server. Prints the status line and the body.
//
//   UrlFetchProbe ROOT URL   (exit status 0: an answer came; 1: the load failed; 2: usage)
#include "platform/foundation/ContainerPaths.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/TaskQueues.h"

#include <future>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: UrlFetchProbe ROOT URL\n";
        return 2;
    }
    vyra::ContainerPaths::setRoot(argv[1]);
    std::promise<int> done;
    vyra::UrlSession::shared()->dataTaskWithRequest(
        vyra::UrlRequest(argv[2]),
        [&](vyra::Data body, std::optional<vyra::HttpUrlResponse> response, std::optional<vyra::Error> error) {
            if (error) {
                std::cout << "error " << error->code << " " << error->description() << "\n";
                done.set_value(1);
                return;
            }
            std::cout << "status " << response->statusCode << "\n" << std::string(body.begin(), body.end()) << "\n";
            done.set_value(0);
        },
        vyra::TaskQueues::createSerial("probe"));
    return done.get_future().get();
}
