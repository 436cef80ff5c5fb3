/*
 * Routes one channel message to the page: small values go inline in a script, larger ones go to
 * the page's channel queue and the page is sent the data id to fetch.
 */
#include "web/page_channels.hpp"

#include <utility>

#include "web/result_script.hpp"

namespace quarle::web {

void PageChannels::deliver(std::uint32_t id, std::optional<std::uint64_t> index,
                           shell::PageValue value) {
  if (fits_in_script(value)) {
    page_->evaluate_script(channel_message_script(id, index, value));
    return;
  }
  const auto data_id = page_->channel_queue().store(std::move(value));
  // When the queue refuses the value, the message is dropped and the page only logs an error.
  if (!data_id) {
    page_->evaluate_script(console_error_script("the channel data queue is full"));
    return;
  }
  page_->evaluate_script(channel_fetch_script(id, index, *data_id));
}

}  // namespace quarle::web
