"""What the frame streamers share: the sending socket of adapter N, the frames owed by now at a rate, and
the burst sent in chunks so that the caller keeps serving commands and status."""

import socket


class Streamer:
    BURST_CHUNK = 64

    def __init__(self, adapter_id, rate, count):
        """count None streams until stopped; rate 0 or below sends as fast as loopback takes them."""
        self.adapter_id = adapter_id
        self.rate = rate
        self.count = count
        self.sent = 0
        # With max_burst set, a stream that fell behind its clock sends that many frames back to back at
        # the most and owes the others later, as an adapter, whose frames never come faster than its
        # rate; lag is how far its clock has been put back for that.
        self.max_burst = None
        self.lag = 0.0
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 * 1024 * 1024)
        self.socket.bind(("127.0.0.%d" % adapter_id, 0))

    def close(self):
        self.socket.close()

    @property
    def done(self):
        return self.count is not None and self.sent >= self.count

    def next_due(self, start):
        if self.done:
            return None
        return start if self.rate <= 0 else start + self.lag + self.sent / self.rate

    def datagrams(self, k):
        """The datagrams of frame k, each with its destination."""
        raise NotImplementedError

    def send_frame(self, k):
        for datagram, destination in self.datagrams(k):
            self.socket.sendto(datagram, destination)

    def send_owed(self, start, now):
        """Sends the frames owed by now (a burst in chunks, so the caller keeps serving); True once the
        last frame has gone."""
        budget = self.BURST_CHUNK if self.rate <= 0 else None
        if self.rate > 0 and self.max_burst is not None:
            behind = (now - start - self.lag) * self.rate - self.sent
            if behind > self.max_burst:
                self.lag += (behind - self.max_burst) / self.rate
        while not self.done and (self.rate <= 0 or start + self.lag + self.sent / self.rate <= now):
            if budget is not None:
                if budget == 0:
                    return False
                budget -= 1
            self.send_frame(self.sent)
            self.sent += 1
        return self.done
