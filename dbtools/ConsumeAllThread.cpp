#include "dbtools/ConsumeAllThread.h"

#include <utility>

namespace cvx {

ConsumeAllThread::ConsumeAllThread(ConsumeAllRequest request, std::shared_ptr<ConsumeAllLink> link)
    : request_(std::move(request)), link_(std::move(link)) {
  SetName("ConsumeAll");
}

ConsumeAllThread::~ConsumeAllThread() { Stop(); }

void ConsumeAllThread::Position(int position) {
  Queue([link = link_, position] {
    if (!link->detached && link->position) link->position(position);
  });
}

void ConsumeAllThread::Execute() {
  const int result =
      generator_.GenerateConsumeAllRegistry(request_.databasePath, request_.configurationId, this,
                                            request_.registryFileName, request_.bus2Base, request_.otherBusDisplacement);
  Queue([link = link_, result] {
    if (!link->detached && link->ended) link->ended(result);
  });
}

}  // namespace cvx
