"""Kestrel-10 adapter simulator: plays adapters on loopback with their real wire formats."""
