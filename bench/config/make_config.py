"""Writes a custom-network configuration with many listed accounts (el_premine_addrs).

Usage: make_config.py OUT [ACCOUNTS]
Addresses are quoted, balances are texts such as "1000ETH"; one account in a hundred is a
mapping with code, storage and a nonce, as preloaded contracts are.
"""
import sys

HEAD = """chain_id: 3151908
deposit_contract_address: "0x4242424242424242424242424242424242424242"
genesis_timestamp: 1700000000
genesis_delay: 60
slot_duration_in_seconds: 12
preset_base: mainnet
genesis_gaslimit: 30000000
el_premine: {}
additional_preloaded_contracts: {}
deneb_fork_epoch: 0
target_blobs_per_block_cancun: 3
max_blobs_per_block_cancun: 6
basefee_update_fraction_cancun: 3338477
el_premine_addrs:
"""


def main():
    out = sys.argv[1]
    accounts = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    lines = [HEAD]
    for i in range(accounts):
        address = "0x%040x" % (0x1000000000000000000000000000000000000000 + i * 7919)
        if i % 100 == 99:
            lines.append(
                f'  "{address}":\n'
                f'    balance: "{i % 977}ETH"\n'
                f'    code: "0x{"60806040" * 8}"\n'
                f'    nonce: "0x1"\n'
                f'    storage:\n'
                f'      "0x{0:064x}": "0x{i:064x}"\n'
                f'      "0x{1:064x}": "0x{i + 1:064x}"\n'
            )
        else:
            lines.append(f'  "{address}": "{1000 + i % 9000}ETH"\n')
    with open(out, "w") as f:
        f.write("".join(lines))


if __name__ == "__main__":
    main()
