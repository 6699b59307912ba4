"""Python side of the Monte Carlo packing: what receives a finished simulator run."""
