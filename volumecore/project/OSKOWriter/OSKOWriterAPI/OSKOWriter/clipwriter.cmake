# clipwriter: OSKOWriter::ClipWriter, the public facade over the clip writer's engine.
