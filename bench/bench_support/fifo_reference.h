#pragma once
// The FIFO cost report's inventory read as it was before the kept totals of
// the layers: each product's open layers summed over the layers themselves.
// The report's answer must stay that read's, byte for byte; the tests and the
// performance report compare the two.

#include <string>

namespace orven::bench {

std::string fifo_inventory_from_layers_sql();

}  // namespace orven::bench
