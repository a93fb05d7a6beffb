"""ASCB-D frames built one by one from a registry description (tools/fixtures/registry_builder.py's JSON
format), as a bus would carry them: every parameter's value moves from frame to frame, and each block has
the sequence and check words of its own frame, however long the stream runs."""

import json
import os
import sys

from . import status
from .frames import FRAME_PERIOD_US, build_datagram
from .stream import Streamer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "fixtures"))

import registry_builder  # noqa: E402


def read_description(path):
    with open(path, encoding="utf-8") as f:
        return registry_builder.Model(json.load(f))


class DescribedStreamer(Streamer):
    """Frame k is frame number first + k, with registry_builder.moving_values of that number, sent from
    127.0.0.N in the layout; the IRIG time advances 12.5 ms a frame."""

    def __init__(self, adapter_id, model, layout, word2, rate, count, to, irig_start_us, first):
        super().__init__(adapter_id, rate, count)
        self.model = model
        self.layout = layout
        self.word2 = word2 or 0
        self.to = to
        self.irig_start_us = irig_start_us
        self.first = first

    def datagrams(self, k):
        number = self.first + k
        record = registry_builder.build_frame(self.model, number, registry_builder.moving_values(self.model, number))
        irig = status.irig_words(self.irig_start_us + k * FRAME_PERIOD_US)
        return [(build_datagram(record, number, irig, self.layout, self.word2), self.to)]
