"""Taking what waits on the simulator's non-blocking sockets."""

RECEIVE_BYTES = 65536


def waiting_datagrams(receiver, size=RECEIVE_BYTES):
    """Each datagram already waiting on the socket, in order; ends when none is left."""
    while True:
        try:
            yield receiver.recv(size)
        except BlockingIOError:
            return
