#!/usr/bin/env python3
"""Generates a folder tree for the index benchmarks: make_tree.py ROOT [COUNT] (default 300000).

The shape is a home folder's: a few wide top-level folders, project trees a few levels deep,
names drawn from ordinary words, numbers and years, some with accents, plus hidden folders,
packages and node_modules that the index skips. The same COUNT always gives the same tree.
"""
import os
import random
import sys

WORDS = ("invoices photos projects music archive backup clients reports notes drafts "
         "design assets build docs research travel family taxes receipts budget alpha beta "
         "gamma delta release specs meetings contracts scans misc old new final review "
         "summer winter kestrin source vendor tools scripts data models exports imports "
         "résumé café señor naïve crème über").split()


def name(rng):
    r = rng.random()
    w = rng.choice(WORDS)
    if r < 0.35:
        return w.capitalize()
    if r < 0.55:
        return "%s %d" % (w.capitalize(), rng.randint(2000, 2026))
    if r < 0.75:
        return "%s-%s" % (w, rng.choice(WORDS))
    if r < 0.9:
        return "%s_%03d" % (w, rng.randint(0, 999))
    return "%d" % rng.randint(1, 9999)


def main():
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300000
    rng = random.Random(count)
    os.makedirs(root, exist_ok=True)
    made = 0
    frontier = [root]
    # Breadth first with a random fan-out, so the tree is both wide and a few levels deep.
    while made < count:
        parent = frontier[rng.randrange(len(frontier))]
        fan = rng.randint(1, 12)
        for _ in range(fan):
            if made >= count:
                break
            r = rng.random()
            if r < 0.01:
                child = "." + rng.choice(WORDS)
            elif r < 0.015:
                child = "node_modules"
            elif r < 0.02:
                child = rng.choice(WORDS).capitalize() + ".app"
            else:
                child = name(rng)
            path = os.path.join(parent, child)
            if os.path.exists(path):
                continue
            os.mkdir(path)
            made += 1
            if path.count("/") - root.count("/") < 9:
                frontier.append(path)
        if len(frontier) > 4000:
            frontier = rng.sample(frontier, 2000)
    print("%s: %d folders" % (root, made))


if __name__ == "__main__":
    main()
